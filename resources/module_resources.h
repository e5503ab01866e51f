/*
 * Builds constant tables by including the same dialog file twice with different macro meanings.
 * The first pass keeps the controls, the second only the dialog line, which points back at the
 * control array. kf_module_resources then exposes the result to other source files.
 */
#pragma once
// Defines the module's resource table from one dialog file (*_dialog.inc) (headless platform).
// Include with KF_DIALOG_FILE set to the definition file.
#include "resources/dialog_table.h"

namespace {
constexpr kf::ControlTemplate module_controls[] = {
#include KF_DIALOG_FILE
};
#undef KF_LABEL
#undef KF_COUNTER
#undef KF_DEPTH
#undef KF_BUTTON
#undef KF_DIALOG
// The controls are already in the array, so their lines must vanish in this pass. KF_DIALOG_END is
// still empty from the first one.
#define KF_LABEL(...)
#define KF_COUNTER(...)
#define KF_DEPTH(...)
#define KF_BUTTON(...)
// The control count is taken from the array's size, so adding a line to the dialog file needs no
// change here.
#define KF_DIALOG(id, x, y, w, h, title)                                                           \
    {id,                                                                                           \
     KF_DIALOG_STYLE,                                                                              \
     title,                                                                                        \
     KF_DIALOG_FONT,                                                                               \
     KF_DIALOG_POINT_SIZE,                                                                         \
     x,                                                                                            \
     y,                                                                                            \
     w,                                                                                            \
     h,                                                                                            \
     module_controls,                                                                              \
     static_cast<int>(sizeof module_controls / sizeof module_controls[0])},
constexpr kf::DialogTemplate module_dialogs[] = {
#include KF_DIALOG_FILE
};
} // namespace

// A const object at namespace scope is local to its source file by default; this earlier extern
// declaration gives it external linkage.
extern const kf::ResourceTable kf_module_resources;
// The count is fixed at 1, so the dialog file should hold one KF_DIALOG line.
const kf::ResourceTable kf_module_resources{module_dialogs, 1};
