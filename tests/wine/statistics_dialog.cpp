/*
 * Holds the expected values of three dialogs and compares a module's dialog with them, first as
 * stored in the resource, then as a live window. Both comparisons walk the table's items by index,
 * so the order of rows is itself checked, as template order and as child window order. A third
 * check uses no table and measures the texts on screen instead. A failed ASSERT leaves only the
 * function it stands in, so a caller carries on with its next check.
 */
#include "statistics_dialog.h"

#include "control_ids.h"

#include <gtest/gtest.h>

namespace kfw {

// The title stands here twice, for the wide and the ANSI reading of the window, so a change of one
// needs the same change in the other. The texts are the initial ones.
const DialogRow FECWEAVE_DIALOG{
    "fecweave",
    u"Кадровых ошибок:",
    hex("ca e0 e4 f0 ee e2 fb f5 20 ee f8 e8 e1 ee ea 3a"),
    0,
    0,
    100,
    100,
    {
        {ids::FIRST_LABEL, "static", LABEL, u"Исправлено:", 4, 6, 54, 8},
        {ids::FECWEAVE_CORRECTED, "edit", COUNTER, u"0", 54, 4, 32, 12},
        {ids::SECOND_LABEL, "static", LABEL, u"Пропущено:", 4, 20, 54, 8},
        {ids::FECWEAVE_MISSED, "edit", COUNTER, u"0", 54, 18, 32, 12},
        {ids::FECWEAVE_DEPTH_LABEL, "static", LABEL, u"Перем. (0-64):", 4, 34, 54, 8},
        {ids::FECWEAVE_DEPTH, "edit", DEPTH, u"0", 54, 32, 32, 12},
        {ids::RESET, "button", RESET, u"Сброс", 14, 48, 62, 12},
    }};

// Same title and size as the table above but no depth row, so the button moves up from y 48 to 36.
// The second counter is at y 20 here, not 18, so rows can't be copied between the two tables.
const DialogRow FECPLAIN_DIALOG{
    "fecplain",
    u"Кадровых ошибок:",
    hex("ca e0 e4 f0 ee e2 fb f5 20 ee f8 e8 e1 ee ea 3a"),
    0,
    0,
    100,
    100,
    {
        {ids::FIRST_LABEL, "static", LABEL, u"Исправлено:", 4, 6, 54, 8},
        {ids::FECPLAIN_CORRECTED, "edit", COUNTER, u"0", 54, 4, 32, 12},
        {ids::SECOND_LABEL, "static", LABEL, u"Пропущено:", 4, 20, 54, 8},
        {ids::FECPLAIN_MISSED, "edit", COUNTER, u"0", 54, 20, 32, 12},
        {ids::RESET, "button", RESET, u"Сброс", 14, 36, 62, 12},
    }};

// Two columns: the right one ends at 104 + 32 = 136 of 140 units. RESET comes last although it
// stands at the left, because rows follow template order and not position.
const DialogRow FLIPCOUNT_DIALOG{
    "flipcount",
    u"Статистика ошибок",
    hex("d1 f2 e0 f2 e8 f1 f2 e8 ea e0 20 ee f8 e8 e1 ee ea"),
    0,
    48,
    140,
    36,
    {
        {ids::FIRST_LABEL, "static", LABEL, u"Всего:", 4, 6, 34, 8},
        {ids::FLIPCOUNT_TOTAL, "edit", COUNTER, u"0", 34, 4, 32, 12},
        {ids::SECOND_LABEL, "static", LABEL, u"Ошибок:", 74, 6, 34, 8},
        {ids::FLIPCOUNT_ERRORS, "edit", COUNTER, u"0", 104, 4, 32, 12},
        {ids::FLIPCOUNT_RATIO_LABEL, "static", LABEL, u"BER =", 74, 22, 34, 8},
        {ids::FLIPCOUNT_RATIO, "edit", COUNTER, u"0.0e+00", 104, 20, 32, 12},
        {ids::RESET, "button", RESET, u"Сброс", 4, 20, 62, 12},
    }};

namespace {

// Makes texts printable in failure messages. Each UTF-16 unit is taken as one code point, which
// covers the Cyrillic used here.
std::string utf8(const std::u16string &s) {
    std::string out;
    for (char16_t c : s) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            // U+041A, for example, gives 0xC0 | 0x10 = 0xD0 and then 0x80 | 0x1A = 0x9A.
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Styles are compared as text so that a mismatch prints its flags in hex and not in decimal.
std::string hex32(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(v));
    return text;
}

} // namespace

void check_template(HMODULE module, const DialogRow &row) {
    SCOPED_TRACE(std::string(row.name) + " template resource");
    // Comparing the whole list also fails on a second dialog, not just on a missing one.
    EXPECT_EQ(dialog_resource_ids(module), std::vector<int>{1});
    EXPECT_EQ(dialog_resource_languages(module, 1), std::vector<WORD>{0}) << "language neutral";

    const DialogTemplate t = load_dialog_template(module, 1, 0);
    ASSERT_FALSE(t.extended) << "the standard format, not DLGTEMPLATEEX";
    EXPECT_EQ(hex32(t.style), hex32(DIALOG_STYLE));
    EXPECT_EQ(t.ex_style, 0u);
    // One vector per rectangle, so a failure shows all four numbers of both sides.
    EXPECT_EQ(std::vector<int>({t.x, t.y, t.cx, t.cy}),
              std::vector<int>({row.x, row.y, row.cx, row.cy}));
    EXPECT_FALSE(t.menu.is_ordinal || !t.menu.name.empty()) << "no menu";
    EXPECT_FALSE(t.window_class.is_ordinal || !t.window_class.name.empty())
        << "the standard dialog class";
    EXPECT_EQ(utf8(t.title), utf8(row.title));
    EXPECT_EQ(t.point_size, 8);
    EXPECT_EQ(utf8(t.font), "MS Sans Serif");
    // The parser must not have read past the end of the resource; bytes left over are accepted.
    EXPECT_LE(t.parsed_bytes, t.resource_bytes);

    // Fatal, because the loop indexes both lists with the same i.
    ASSERT_EQ(t.items.size(), row.items.size());
    for (size_t i = 0; i < row.items.size(); ++i) {
        const ItemRow &want = row.items[i];
        const TemplateItem &got = t.items[i];
        SCOPED_TRACE("item " + std::to_string(i) + ", id " + std::to_string(want.id));
        EXPECT_EQ(got.id, want.id);
        EXPECT_EQ(got.kind, want.kind);
        EXPECT_EQ(hex32(got.style), hex32(want.style));
        EXPECT_EQ(got.ex_style, 0u);
        EXPECT_EQ(std::vector<int>({got.x, got.y, got.cx, got.cy}),
                  std::vector<int>({want.x, want.y, want.cx, want.cy}));
        EXPECT_EQ(utf8(got.text), utf8(want.text));
    }
}

// Compares initial texts too, so it has to run before any counter or field has changed.
void check_live_dialog(HWND dialog, const DialogRow &row) {
    SCOPED_TRACE(std::string(row.name) + " live dialog");
    ASSERT_TRUE(IsWindow(dialog));
    EXPECT_TRUE(IsWindowVisible(dialog));
    char cls[32];
    GetClassNameA(dialog, cls, sizeof cls);
    EXPECT_STREQ(cls, "#32770");
    // The dialog manager adds WS_CLIPSIBLINGS to every dialog; the rest is the template's.
    const auto style = static_cast<uint32_t>(GetWindowLongA(dialog, GWL_STYLE));
    // A live 0x94C000C4 becomes 0x90C000C4 once the 0x04000000 bit is masked out.
    EXPECT_EQ(hex32(style & ~static_cast<uint32_t>(WS_CLIPSIBLINGS)), hex32(DIALOG_STYLE));
    EXPECT_EQ(style & WS_SYSMENU, 0u) << "no close box";
    EXPECT_EQ(utf8(window_text(dialog)), utf8(row.title));
    // Compared as hex so that a failure shows the bytes whatever the console's code page.
    EXPECT_EQ(to_hex(window_text_ansi(dialog)), to_hex(row.title_ansi));
    EXPECT_EQ(font_face(dialog), "MS Sans Serif");

    const std::vector<LiveControl> controls = live_controls(dialog);
    ASSERT_EQ(controls.size(), row.items.size());
    std::vector<int> tab_stops;
    for (size_t i = 0; i < row.items.size(); ++i) {
        const ItemRow &want = row.items[i];
        const LiveControl &got = controls[i];
        SCOPED_TRACE("child " + std::to_string(i) + ", id " + std::to_string(want.id));
        EXPECT_EQ(got.id, want.id);
        EXPECT_EQ(got.class_name, want.kind);
        // A live edit control shows its border as WS_EX_CLIENTEDGE instead of WS_BORDER.
        uint32_t want_style = want.style;
        // A COUNTER row's 0x50812800 is thus expected as 0x50012800.
        if (std::string(want.kind) == "edit") {
            want_style &= ~static_cast<uint32_t>(WS_BORDER);
            EXPECT_NE(got.ex_style & WS_EX_CLIENTEDGE, 0u);
        }
        EXPECT_EQ(hex32(got.style), hex32(want_style));
        EXPECT_EQ(utf8(got.text), utf8(want.text));
        // Collects the expected tab order from the table: labels lack the bit, so FLIPCOUNT_DIALOG
        // gives total, errors, ratio, reset.
        if (want.style & WS_TABSTOP)
            tab_stops.push_back(want.id);
    }
    EXPECT_EQ(tab_order(dialog), tab_stops);
}

// Measures the texts present at the time of the call, so longer counter values need another call.
void check_layout_fits(HWND dialog) {
    RECT client;
    ASSERT_TRUE(GetClientRect(dialog, &client));
    HDC dc = GetDC(dialog);
    ASSERT_NE(dc, nullptr);
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        const int id = GetDlgCtrlID(child);
        const std::u16string text = window_text(child);
        SCOPED_TRACE("control " + std::to_string(id) + " \"" + utf8(text) + "\"");
        RECT box;
        GetWindowRect(child, &box);
        // Treats the rectangle as two points and moves both from screen to client coordinates of
        // the dialog.
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&box), 2);
        // Right and bottom edges are exclusive, so a control may end exactly at the client area's
        // edge.
        EXPECT_TRUE(box.left >= client.left && box.top >= client.top && box.right <= client.right &&
                    box.bottom <= client.bottom)
            << "control at " << box.left << "," << box.top << " to " << box.right << ","
            << box.bottom << " outside the client area " << client.right << "x" << client.bottom;

        char cls[32];
        GetClassNameA(child, cls, sizeof cls);
        RECT room;
        // Case is ignored because the system reports the class as "Edit".
        if (lstrcmpiA(cls, "edit") == 0) {
            SendMessageA(child, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&room));
        } else {
            GetClientRect(child, &room);
        }
        const auto font = reinterpret_cast<HFONT>(SendMessageA(child, WM_GETFONT, 0, 0));
        ASSERT_NE(font, nullptr) << "the control has the dialog's font";
        // Text is measured in whatever font the DC holds, so the control's own must be selected
        // first; the old one goes back before the DC is released.
        const HGDIOBJ previous = SelectObject(dc, font);
        SIZE extent{};
        // The cast works because wchar_t is 16 bits wide on Windows.
        GetTextExtentPoint32W(dc, reinterpret_cast<const wchar_t *>(text.c_str()),
                              static_cast<int>(text.size()), &extent);
        SelectObject(dc, previous);
        // The formatting rectangle of an edit field need not start at 0, hence the difference:
        // from 2 to 40 there is room for 38 pixels, and a text of exactly 38 passes.
        EXPECT_LE(extent.cx, room.right - room.left)
            << "text " << extent.cx << " px wide in a room of " << room.right - room.left;
        EXPECT_LE(extent.cy, room.bottom - room.top)
            << "text " << extent.cy << " px high in a room of " << room.bottom - room.top;
    }
    ReleaseDC(dialog, dc);
}

} // namespace kfw
