// The programs under test as running processes: where they are, how they
// are started (the code page, the DLL load order), their hidden main
// window, and the waits that poll what they do.
#ifndef TESTS_SUPPORT_PROGRAMS_H
#define TESTS_SUPPORT_PROGRAMS_H

#include <windows.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tools/ui_driver.h"

// The programs under test: the x86_64 programs beside the test program, or,
// with KIT_PROGRAMS_DIR set, those of that folder (the release's i686
// programs, run under 32-bit Wine). KIT_PROGRAM_BITS=32 says they are
// 32-bit programs, slow under qemu: the waits then last longer.
std::string ProgramUnderTest(const char* name);
bool TestingThirtyTwoBitPrograms();

// How a program under test is started: by this process as usual, or by
// Wine's loader with an environment of its own (RunningProgram's Unix
// variables), which Wine takes the code page and DLL load order from.
std::string WineLoader();
// A DLL planted beside the programs under test (tests/support/planted_dll),
// of their architecture: "winmm.dll", "comctl32.dll".
std::string PlantedDll(const char* name);
// The Unix variables that make a program's ANSI code page 1252, as on most
// Windows outside Japan.
const std::vector<std::string>& WesternCodePage();

// The ANSI code page a program under test runs with: 932, the tests' own,
// or 1252. Under 1252 its windows still read, to this process's
// GetWindowTextA, as the code page 932 texts the tests expect.
enum class ProgramCodePage { kJapanese, kWestern };
const char* CodePageName(ProgramCodePage page);
std::ostream& operator<<(std::ostream& out, ProgramCodePage page);
RunningProgram* StartProgram(const std::string& path, const std::string& folder,
                             ProgramCodePage page);

// The program's hidden main window (the title's window class), which other
// programs and Windows send their close and end-of-session messages to.
HWND HiddenMainWindow(DWORD processId);
// While the program writes the title's files: a close sent to its hidden
// window leaves it there, and a logoff that asks first is refused by the
// hidden window and by the dialog. Reports the caller's line.
void ExpectCloseAndLogoffRefused(int line, DWORD processId, HWND dialog);

// Polls the condition until it holds (true) or the time is up (false); by
// default as long as the window driver's waits (g_defaultWaitMs), which
// the tests of the 32-bit programs, slow under qemu, make 90 seconds.
bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs = g_defaultWaitMs);

#endif
