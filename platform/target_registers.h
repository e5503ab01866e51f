#pragma once
// The registers of the target. 16-byte vector registers: 16 on x86-64, 8 on i686; code that
// keeps sixteen vectors live at once spills where there are eight, and takes a narrower form
// there. General registers: 64 bits on x86-64, 32 on i686, where a 64-bit shift by a variable
// count is several instructions and a vector shift one.
namespace kf::platform {

#if defined(__x86_64__) || defined(_M_X64)
inline constexpr int VECTOR_REGISTERS = 16;
inline constexpr int WORD_BITS = 64;
#else
inline constexpr int VECTOR_REGISTERS = 8;
inline constexpr int WORD_BITS = 32;
#endif

} // namespace kf::platform
