#pragma once
// The statistics dialogs as they must be: one table per layout, checked against the template
// resource stored in a module and against the live dialog that the module created.
#include "test_host/window_probe.h"

#include <string>
#include <vector>

namespace kfw {

inline constexpr uint32_t DIALOG_STYLE = 0x90C000C4;
inline constexpr uint32_t LABEL = 0x50000000;
inline constexpr uint32_t COUNTER = 0x50812800;
inline constexpr uint32_t DEPTH = 0x50812000;
inline constexpr uint32_t RESET = 0x50010300;

struct ItemRow {
    int id;
    const char *kind; // predefined class: "static", "edit", "button"
    uint32_t style;
    std::u16string text;
    int x, y, cx, cy; // dialog units
};

struct DialogRow {
    const char *name;
    std::u16string title;
    Bytes title_ansi; // the title in Windows-1251, as the A-functions give it
    int x, y, cx, cy;
    std::vector<ItemRow> items;
};

extern const DialogRow FECWEAVE_DIALOG;
extern const DialogRow FECPLAIN_DIALOG;
extern const DialogRow FLIPCOUNT_DIALOG;

// GoogleTest checks; they report through EXPECT/ADD_FAILURE.
// The resource: the only dialog, id 1, language neutral, standard format, exactly the table.
void check_template(HMODULE module, const DialogRow &row);
// The live dialog: style, title, font, controls in window and tab order, initial texts.
void check_live_dialog(HWND dialog, const DialogRow &row);
// The dialog as a user sees it: every control inside the dialog's client area, and the text each
// control holds now fits the room it has in the control's font (a label's or button's client
// area, an edit field's formatting rectangle), measured with GetTextExtentPoint32.
void check_layout_fits(HWND dialog);

} // namespace kfw
