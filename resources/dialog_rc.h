// Expands a dialog file (*_dialog.inc) into a resource script: template 1, language neutral.
#include "dialog_styles.h"

// Ends with BEGIN, so the control lines that follow form the dialog's body until KF_DIALOG_END
// closes it.
#define KF_DIALOG(id, x, y, w, h, title)                                                           \
    LANGUAGE 0, 0 id DIALOG x, y, w,                                                               \
        h STYLE KF_DIALOG_STYLE CAPTION title FONT KF_DIALOG_POINT_SIZE, KF_DIALOG_FONT BEGIN
// The dialog file gives the id first, while a CONTROL statement wants the text first, so the
// control macros swap the two.
#define KF_LABEL(id, text, x, y, w, h) CONTROL text, id, "STATIC", KF_LABEL_STYLE, x, y, w, h
#define KF_COUNTER(id, text, x, y, w, h) CONTROL text, id, "EDIT", KF_COUNTER_STYLE, x, y, w, h
#define KF_DEPTH(id, text, x, y, w, h) CONTROL text, id, "EDIT", KF_DEPTH_STYLE, x, y, w, h
#define KF_BUTTON(id, text, x, y, w, h) CONTROL text, id, "BUTTON", KF_BUTTON_STYLE, x, y, w, h
#define KF_DIALOG_END END
