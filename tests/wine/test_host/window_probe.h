#pragma once
// Looking at a plug-in's statistics dialog the way the dialog manager and a user see it: its live
// controls, its template resource as stored in the module, input that arrives as keys and clicks
// do, and the context words that let a test see the window at each callback.
#include "test_host/kiss_stream.h"
#include "test_host/plugin_host.h"

#include <string>
#include <vector>

namespace kfw {

// ---------------------------------------------------------------------------------------------
// Live window

struct LiveControl {
    std::string class_name; // GetClassNameA, lower case
    int id;
    uint32_t style;
    uint32_t ex_style;
    std::u16string text;
};
// The dialog's children in window order (GW_CHILD, then GW_HWNDNEXT).
std::vector<LiveControl> live_controls(HWND dialog);
// Ids of the tab stops in the order GetNextDlgTabItem walks them, from the first.
std::vector<int> tab_order(HWND dialog);

std::u16string window_text(HWND window);
Bytes window_text_ansi(HWND window);
// GetDlgItemTextA of a control; "<none>" when the dialog has no such control.
std::string field(HWND dialog, int id);
void set_field(HWND dialog, int id, const char *text);

struct Box {
    long left, top, width, height;
    bool operator==(const Box &) const = default;
};
Box window_box(HWND window);
std::string describe(const Box &box);
std::string font_face(HWND window); // of the font the window was given (WM_GETFONT)

// Top-level windows of this thread owned by `owner`, in creation order as EnumThreadWindows
// reports them.
std::vector<HWND> owned_windows(HWND owner);

// ---------------------------------------------------------------------------------------------
// Template resource

// A name-or-ordinal field of a template.
struct NameOrOrdinal {
    bool is_ordinal = false;
    uint16_t ordinal = 0;
    std::u16string name;
};

struct TemplateItem {
    std::string kind; // "button", "edit", "static" for the predefined classes, else the class name
    int id;
    uint32_t style, ex_style;
    int x, y, cx, cy;
    std::u16string text;
};

struct DialogTemplate {
    bool extended = false; // DLGTEMPLATEEX: nothing else is parsed
    uint32_t style = 0, ex_style = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    NameOrOrdinal menu, window_class;
    std::u16string title;
    uint16_t point_size = 0;
    std::u16string font;
    std::vector<TemplateItem> items;
    size_t parsed_bytes = 0, resource_bytes = 0;
};

// Parses the dialog resource `id` of `language` in `module` (FindResourceEx + LoadResource);
// throws std::runtime_error when it is missing or does not parse within its size.
DialogTemplate load_dialog_template(HMODULE module, int id, WORD language);
std::vector<int> dialog_resource_ids(HMODULE module);
std::vector<WORD> dialog_resource_languages(HMODULE module, int id);

// ---------------------------------------------------------------------------------------------
// Input

// Dispatches this thread's messages for `ms` milliseconds as a host's message loop with a
// modeless dialog does: IsDialogMessage first, then TranslateMessage and DispatchMessage.
void pump(HWND dialog, DWORD ms);
// Posts a key press (WM_KEYDOWN, WM_KEYUP) to `target` and dispatches it as above.
void press_key(HWND dialog, HWND target, UINT virtual_key);
// BM_CLICK on the dialog's control `id`, then dispatches what it queued.
void click_button(HWND dialog, int id);
// A left click through the system's input queue (SendInput) at the centre of `window`.
void mouse_click(HWND dialog, HWND window);
// Replaces an edit control's text by typing: select all, then one WM_CHAR per character.
void type_into(HWND edit, const char *text);

// Subclasses a dialog to see every WM_COMMAND that reaches it, passing each on unchanged.
// Notifications from edit controls (focus changes, text set by the plug-in) are kept apart.
class CommandSpy {
public:
    explicit CommandSpy(HWND dialog);
    ~CommandSpy();
    CommandSpy(const CommandSpy &) = delete;
    CommandSpy &operator=(const CommandSpy &) = delete;
    std::vector<WPARAM> commands;
    std::vector<WPARAM> edit_notifications;

private:
    static LRESULT CALLBACK proc(HWND, UINT, WPARAM, LPARAM);
    HWND dialog_;
    WNDPROC previous_;
    static CommandSpy *current_;
};

// ---------------------------------------------------------------------------------------------
// Context probe

// Replaces the log_text and host_prepare words of a host's context with recorders that also
// note how many windows the host's main window owned at that moment.
struct ProbeEvent {
    enum Kind { Log, Prepare } kind;
    Bytes text;
    size_t owned_windows;
};
class ContextProbe {
public:
    explicit ContextProbe(const Host &host);
    ~ContextProbe();
    ContextProbe(const ContextProbe &) = delete;
    ContextProbe &operator=(const ContextProbe &) = delete;

    ContextWords context() const;
    std::vector<Bytes> lines() const;
    std::vector<ProbeEvent> events;

private:
    static int32_t __cdecl log_text(const char *text);
    static int32_t __cdecl host_prepare();
    const Host &host_;
    static ContextProbe *current_;
};

// ---------------------------------------------------------------------------------------------
// Frames

// The frame hook in descriptor slot 5: (frame, length) -> 1 or 0.
int32_t frame_hook(const Station &station, const uint8_t *frame, int32_t length);
int32_t frame_hook(const Station &station, const Bytes &frame);

} // namespace kfw
