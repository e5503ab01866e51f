#pragma once
// Styles shared by every statistics window template (usable from C++ and from .rc files).
#define KF_DIALOG_STYLE 0x90C000C4
#define KF_LABEL_STYLE 0x50000000
#define KF_COUNTER_STYLE 0x50812800
#define KF_DEPTH_STYLE 0x50812000
#define KF_BUTTON_STYLE 0x50010300
#define KF_DIALOG_FONT "MS Sans Serif"
#define KF_DIALOG_POINT_SIZE 8
