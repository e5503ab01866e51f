// The DLL entry point: hands the instance handle to the frame for every reason.
#include "module_entry.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)reason;
    (void)reserved;
    kf::module_store_instance(instance);
    return TRUE;
}
