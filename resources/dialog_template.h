#pragma once
// Dialog templates as data: the statistics windows' controls, shared by the headless platform
// and the tests that compare them with the compiled Win32 resources.
#include <cstdint>

namespace kf {

enum class ControlKind : uint8_t { Label, Edit, Button };

struct ControlTemplate {
    int16_t id;
    ControlKind kind;
    uint32_t style;
    const char *text;
    int16_t x, y, width, height;
};

struct DialogTemplate {
    int16_t id;
    uint32_t style;
    const char *title;
    const char *font;
    int16_t point_size;
    int16_t x, y, width, height;
    const ControlTemplate *controls;
    int control_count;
};

// The resources of one module: what the instance handle stands for on the headless platform.
struct ResourceTable {
    const DialogTemplate *dialogs;
    int dialog_count;
};

} // namespace kf
