/*
 * Turns the control lines of a dialog file into ControlTemplate initialisers, each ending in a
 * comma so that the file can be included inside an array's braces.
 */
#pragma once
// Expands a dialog file (*_dialog.inc) into a DialogTemplate named `name`:
//   #define KF_DIALOG_FILE "fecweave_dialog.inc"
//   #include "resources/dialog_table.h"
//   KF_DIALOG_TABLE(fecweave_dialog)
#include "resources/dialog_styles.h"
#include "resources/dialog_template.h"

// Kind and style are inserted between id and text, to match the field order of ControlTemplate.
#define KF_LABEL(id, text, x, y, w, h)                                                             \
    {id, kf::ControlKind::Label, KF_LABEL_STYLE, text, x, y, w, h},
#define KF_COUNTER(id, text, x, y, w, h)                                                           \
    {id, kf::ControlKind::Edit, KF_COUNTER_STYLE, text, x, y, w, h},
#define KF_DEPTH(id, text, x, y, w, h)                                                             \
    {id, kf::ControlKind::Edit, KF_DEPTH_STYLE, text, x, y, w, h},
#define KF_BUTTON(id, text, x, y, w, h)                                                            \
    {id, kf::ControlKind::Button, KF_BUTTON_STYLE, text, x, y, w, h},
#define KF_DIALOG_END
// Expands to nothing, since the dialog's own line has no place in a list of controls.
#define KF_DIALOG(id, x, y, w, h, title)
