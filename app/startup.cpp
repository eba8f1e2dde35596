#include "app/startup.h"

#include <commctrl.h>

#include "app/main_dialog.h"
#include "app/session_end.h"
#include "app/update_command.h"
#include "engine/display_text.h"
#include "engine/shell_services.h"
#include "engine/system_library.h"
#include "engine/text_rules.h"
#include "res/resource.h"
#include "title/profile.h"

// Constructed before WinMain; its destructor runs Teardown at exit.
SetupEngine g_engine;
HINSTANCE g_instance = nullptr;
HWND g_mainWindow = nullptr;

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CLOSE:
            // Closed from outside (another program, the task list) while
            // files are being written: refused, as the dialog refuses its
            // own close.
            if (ProgramIsBusy()) return 0;
            break;
        case WM_QUERYENDSESSION:
            return AnswerQueryEndSession(window);
        case WM_ENDSESSION:
            OnEndSession(wParam != FALSE);
            return 0;
        default:
            break;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool InitInstance(HINSTANCE instance, int showCommand, bool refuseSecond) {
    // The window's title is the title's name in the taskbar.
    const DisplayText className = DisplayText::Program(g_windowClassName);
    const DisplayText title = DisplayText::Program(g_profileTitle);
    if (refuseSecond && FindWindowW(className.text, title.text) != nullptr) return false;

    WNDCLASSW windowClass = {};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = MainWndProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_MAIN));
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = className.text;
    if (RegisterClassW(&windowClass) == 0) return false;

    HWND window = CreateWindowExW(0, className.text, title.text, WS_POPUP, CW_USEDEFAULT,
                                  CW_USEDEFAULT, 0, 0, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) return false;
    ShowWindow(window, showCommand);
    g_mainWindow = window;
    g_instance = instance;
    return true;
}

namespace {

// True when the dialog template names the window class (a control of
// that class, as "msctls_progress32" in a template of the setup layout).
bool TemplateNamesClass(HINSTANCE instance, int templateId, const wchar_t* className) {
    HRSRC found = FindResourceW(instance, MAKEINTRESOURCEW(templateId), MAKEINTRESOURCEW(5));
    HGLOBAL loaded = found != nullptr ? LoadResource(instance, found) : nullptr;
    const auto* data = static_cast<const wchar_t*>(loaded != nullptr ? LockResource(loaded) : nullptr);
    if (data == nullptr) return false;
    const size_t chars = SizeofResource(instance, found) / sizeof(wchar_t);
    const size_t length = lstrlenW(className);
    for (size_t at = 0; at + length <= chars; ++at) {
        size_t k = 0;
        while (k < length && data[at + k] == className[k]) ++k;
        if (k == length) return true;
    }
    return false;
}

// The progress bar is a common control: comctl32 from the system folder,
// only for a layout that has one. Without it the setup layout opens
// without its bar.
void PrepareCommonControls(HINSTANCE instance, int templateId) {
    if (!TemplateNamesClass(instance, templateId, L"msctls_progress32")) return;
    HMODULE comctl32 = LoadSystemLibrary("comctl32.dll");
    FARPROC found = comctl32 != nullptr ? GetProcAddress(comctl32, "InitCommonControlsEx") : nullptr;
    if (found == nullptr) return;
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS};
    using InitFunction = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    reinterpret_cast<InitFunction>(reinterpret_cast<void*>(found))(&controls);
}

// A release's update.exe carries the list of its package's files; other
// builds carry none, and their update takes what the folder holds.
void LoadPackageList(HINSTANCE instance) {
    HRSRC found = FindResourceW(instance, MAKEINTRESOURCEW(IDR_PACKAGE_LIST),
                                MAKEINTRESOURCEW(10));  // RT_RCDATA
    if (found == nullptr) return;
    HGLOBAL loaded = LoadResource(instance, found);
    const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
    const DWORD bytes = SizeofResource(instance, found);
    if (data == nullptr ||
        !g_engine.packageList.Parse(static_cast<const char*>(data), bytes)) {
        g_engine.packageListUnreadable = true;
    }
}

// Polls without waiting, as the dialog has already posted the quit message
// when it ends.
int RunMessageLoop() {
    MSG message;
    for (;;) {
        if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) continue;
        if (message.message == WM_QUIT) return static_cast<int>(message.wParam);
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

}  // namespace

int RunProgram(HINSTANCE instance, int showCommand) {
    GuardProcessLoading();
    // Paths come in the ANSI code page: its double-byte characters are
    // stepped over wherever a path is scanned for its separators.
    CPINFO codePage = {};
    if (GetCPInfo(CP_ACP, &codePage)) UseLeadByteRanges(codePage.LeadByte);
    if (!InitInstance(instance, showCommand, true)) return 0;
    PrepareCommonControls(instance, IDD_MAIN);
    g_installList[0] = g_profileExecutable;
    g_engine.Configure(g_installList, g_updateList, g_volumeLabelList, nullptr, g_profileMaker,
                       g_profileTitle, g_profileFolder,
                       static_cast<uint32_t>(g_requiredMegabytes));
    g_engine.SetProgressCtrl(IDC_PROGRESS);
    LoadPackageList(instance);
    g_engine.showUpdateStatus = ShowUpdateStatus;
    // An update that was ended mid-way is undone before anything else
    // looks at the title's files.
    if (g_engine.installed != 0) g_engine.RepairInterruptedUpdate();
    g_folderBrowser.Init(g_instance, g_mainWindow);
    // A dialog of the "W" functions: its template's texts (UTF-16 already)
    // reach the controls whole, whatever the ANSI code page.
    INT_PTR ended = DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_MAIN), g_mainWindow,
                                    MainDialogProc, 0);
    // Every way of ending the dialog posts the quit message; a dialog that
    // could not be made posts none, so there is nothing to wait for.
    if (ended == -1 || ended == 0) return 0;
    return RunMessageLoop();
}
