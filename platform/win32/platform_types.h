/*
 * Maps the platform's type, message and calling convention names straight onto their Win32
 * counterparts, so no conversion is needed at the USER32 calls.
 */
#pragma once
// Win32 platform: the real USER32 types.
#include <windows.h>

namespace kf::platform {

using WindowHandle = HWND;
using InstanceHandle = HINSTANCE;
using TimerId = UINT_PTR;
using Message = UINT;
using WParam = WPARAM;
using LParam = LPARAM;
using DialogResult = INT_PTR;
using TimerTime = DWORD;
using DialogProc = DLGPROC;
using TimerProc = TIMERPROC;

inline constexpr Message MSG_INITDIALOG = WM_INITDIALOG;
inline constexpr Message MSG_COMMAND = WM_COMMAND;
inline constexpr Message MSG_TIMER = WM_TIMER;

} // namespace kf::platform

#define KF_CALLBACK CALLBACK
#define KF_STDCALL __stdcall
#define KF_CDECL __cdecl
// Gives C linkage and so avoids C++ name mangling; it does not itself add the symbol to the DLL's
// export table.
#define KF_EXPORT extern "C"
