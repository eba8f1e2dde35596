// The test prefix itself: a program that crashes there must end at once
// with a failing exit code. With a debugger set up to attach, Wine would
// keep the crashed program waiting and the test run would hang, or see a
// clean end.
#include <gtest/gtest.h>

#include <windows.h>

#include "tests/support/files.h"
#include "tools/ui_driver.h"

TEST(TestPrefix, ACrashEndsTheProgramAtOnceWithTheExceptionAsExitCode) {
    ScratchDir dir;
    RunningProgram crasher(BesideThisProgram("crasher.exe"), dir.Path());
    ASSERT_TRUE(crasher.Started()) << crasher.Describe();
    EXPECT_EQ(crasher.WaitForExit(15000), static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION));
}
