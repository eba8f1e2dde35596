// The yardstick of the start-up benchmark: a program that shows one of the
// programs' dialog templates and nothing else, built with the same flags
// as update.exe and setup.exe. BARE_SETUP_LAYOUT picks the setup layout,
// whose progress bar needs the common controls.
#include <windows.h>
#include <commctrl.h>

#include "res/resource.h"

namespace {

INT_PTR CALLBACK BareDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) return TRUE;
    if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
    return FALSE;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
#ifdef BARE_SETUP_LAYOUT
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    const int layout = 9105;
#else
    const int layout = IDD_MAIN;
#endif
    DialogBoxParamW(instance, MAKEINTRESOURCEW(layout), nullptr, BareDialogProc, 0);
    return 0;
}
