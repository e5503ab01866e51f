/*
 * Defines the headless handle, message and callback types that platform.h declares its operations
 * with, handles being plain pointers to in-process objects.
 */
#pragma once
// Headless platform: windows are in-process records of the kfwin library.
#include <cstdint>

namespace kf {
struct ResourceTable;
}

namespace kf::platform {

struct Window;
using WindowHandle = Window *;
using InstanceHandle = const ResourceTable *;
using TimerId = uintptr_t;
using Message = uint32_t;
using WParam = uintptr_t;
using LParam = intptr_t;
using DialogResult = intptr_t;
using TimerTime = uint32_t;
using DialogProc = DialogResult (*)(WindowHandle, Message, WParam, LParam);
using TimerProc = void (*)(WindowHandle, Message, TimerId, TimerTime);

// These match the values of WM_INITDIALOG, WM_COMMAND and WM_TIMER on Windows.
inline constexpr Message MSG_INITDIALOG = 0x0110;
inline constexpr Message MSG_COMMAND = 0x0111;
inline constexpr Message MSG_TIMER = 0x0113;

} // namespace kf::platform

#define KF_CALLBACK
#define KF_STDCALL
#define KF_CDECL
// C linkage keeps the symbol name unmangled, so a lookup by plain name finds it.
#define KF_EXPORT extern "C" __attribute__((visibility("default")))
