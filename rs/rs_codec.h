// Shortened Reed-Solomon code over GF(16): RsState<RS_T>, rs_setup, rs_encode, rs_decode and
// the nibble packing of byte strings.
#pragma once

#include "rs/gf16.h"
#include "rs/nibble.h"
#include "rs/poly.h"
#include "rs/rs_byte_codec.h"
#include "rs/rs_decode.h"
#include "rs/rs_decode_fast_steps.h"
#include "rs/rs_decode_steps.h"
#include "rs/rs_encode.h"
#include "rs/rs_setup.h"
#include "rs/rs_state.h"
