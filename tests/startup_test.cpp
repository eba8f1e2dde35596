// Start-up in-process. This test program carries no dialog template, so the
// main dialog cannot be made: start-up must still end, with 0, after
// configuring the engine and making the hidden main window.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>

#include "app/startup.h"
#include "engine/display_text.h"
#include "engine/shell_services.h"
#include "engine/text_rules.h"
#include "tests/support/programs.h"
#include "tests/support/registry.h"
#include "title/profile.h"

namespace {

// What the start-up thread saw before it ended (its windows end with it).
struct StartupRun {
    int result = -1;
    HWND found = nullptr;
    RECT frame = {};
    LONG style = 0;
    bool secondStart = true;
};

DWORD WINAPI StartProgram(void* data) {
    auto* run = static_cast<StartupRun*>(data);
    run->result = RunProgram(GetModuleHandleA(nullptr), SW_HIDE);
    run->found = FindWindowW(DisplayText::Program(g_windowClassName).text,
                             DisplayText::Program(g_profileTitle).text);
    GetWindowRect(run->found, &run->frame);
    run->style = GetWindowLongA(run->found, GWL_STYLE);
    run->secondStart = InitInstance(GetModuleHandleA(nullptr), SW_HIDE, true);
    return 0;
}

}  // namespace

TEST(Startup, ConfiguresTheEngineAndEndsWhenTheDialogCannotBeMade) {
    // Run once on the tests' code page, 932, and once on 1252.
    const char* expectedCodePage = getenv("KIT_EXPECTED_ACP");
    if (expectedCodePage != nullptr) {
        EXPECT_EQ(GetACP(), static_cast<UINT>(atoi(expectedCodePage)));
    }
    // Lead bytes no code page has: start-up must put the system's in their place.
    const unsigned char foreign[kLeadByteRangeBytes] = {0x80, 0xFF};
    UseLeadByteRanges(foreign);
    RecordKeyGuard guard;
    g_installList[0] = "(placeholder)";
    StartupRun run;
    HANDLE thread = CreateThread(nullptr, 0, StartProgram, &run, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // A program that polled for a quit message nobody posts would never end.
    ASSERT_EQ(WaitForSingleObject(thread, 20000), WAIT_OBJECT_0);
    CloseHandle(thread);
    EXPECT_EQ(run.result, 0);

    // The profile's list with the executable in place of the placeholder,
    // to its last entry.
    EXPECT_STREQ(g_engine.installFiles[kExecutableEntry], g_profileExecutable);
    size_t count = 1;
    for (; g_installList[count] != nullptr; ++count) {
        EXPECT_STREQ(g_engine.installFiles[count], g_installList[count]) << count;
    }
    EXPECT_STREQ(g_engine.installFiles[count], "");  // the end slot
    EXPECT_EQ(g_engine.progressCtrlId, 1005);
    EXPECT_EQ(g_engine.ownerWindow, nullptr);
    EXPECT_EQ(g_engine.requiredMegabytes, static_cast<uint32_t>(g_requiredMegabytes));
    EXPECT_EQ(g_engine.installed, 0);
    EXPECT_EQ(g_folderBrowser.owner, g_mainWindow);
    EXPECT_EQ(g_folderBrowser.instance, g_instance);

    EXPECT_EQ(run.found, g_mainWindow);
    EXPECT_NE(run.found, nullptr);
    EXPECT_EQ(run.frame.right - run.frame.left, 0);
    EXPECT_EQ(run.frame.bottom - run.frame.top, 0);
    EXPECT_EQ(run.style & ~WS_VISIBLE & ~WS_CLIPSIBLINGS, static_cast<LONG>(WS_POPUP));
    // A second start finds the first one's window and refuses at once.
    EXPECT_FALSE(run.secondStart);

    // Paths are scanned by the lead bytes of the code page they come in.
    std::string misread;
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        if (IsLeadByte(static_cast<char>(byte)) != (IsDBCSLeadByte(static_cast<BYTE>(byte)) != FALSE)) {
            misread += " " + std::to_string(byte);
        }
    }
    EXPECT_EQ(misread, "") << "bytes taken for what they are not on code page " << GetACP();
}
