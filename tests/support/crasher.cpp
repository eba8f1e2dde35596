// A program that crashes on purpose: the harness test starts it to show
// that a crash in the test prefix ends the program at once, with the
// exception as its exit code, instead of waiting for a debugger.
#include <windows.h>

int main() {
    RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
    return 0;
}
