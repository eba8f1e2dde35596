// Start-up benchmark: how long a program takes from its process start until
// its dialog exists, against bare dialog programs built the same way.
//
//   startup_benchmark ROUNDS PROGRAM...
//
// Each round starts every PROGRAM once, one after the other (so a slow
// minute of the machine weighs on all of them alike), times each from
// CreateProcess until a visible dialog of the new process exists
// (QueryPerformanceCounter), then presses its Cancel and waits for it to
// end. Programs whose file name begins with "bare_" are the yardsticks.
// Prints a line a round and, at the end, each program's median time and
// the median of its per-round ratio to each yardstick, then each program's
// quickest start and its ratio to each yardstick's quickest. Exit code 0 when
// every start showed its dialog.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/ui_driver.h"

namespace {

double Seconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0.0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

// Milliseconds until the program's dialog exists, or a negative number
// when none came within ten seconds.
double TimeStart(const std::string& program) {
    const std::string folder = program.substr(0, program.find_last_of('\\'));
    LARGE_INTEGER started, shown;
    QueryPerformanceCounter(&started);
    RunningProgram running(program, folder);
    if (!running.Started()) return -1;
    HWND dialog = nullptr;
    const DWORD deadline = GetTickCount() + 10000;
    while (dialog == nullptr && GetTickCount() < deadline) {
        const std::vector<HWND> dialogs = ProcessDialogs(running.Id());
        if (!dialogs.empty()) {
            dialog = dialogs.front();
        } else {
            Sleep(1);
        }
    }
    QueryPerformanceCounter(&shown);
    if (dialog == nullptr) return -1;
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    running.WaitForExit(10000);
    return Seconds(started, shown) * 1000;
}

std::string NameOf(const std::string& path) { return path.substr(path.find_last_of('\\') + 1); }

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? atoi(argv[1]) : 0;
    if (rounds <= 0 || argc < 4) {
        fprintf(stderr, "usage: startup_benchmark ROUNDS PROGRAM...\n");
        return 2;
    }
    const std::vector<std::string> programs(argv + 2, argv + argc);
    std::vector<std::vector<double>> times(programs.size());
    bool allShown = true;
    for (int round = 1; round <= rounds; ++round) {
        printf("  round %2d:", round);
        for (size_t k = 0; k < programs.size(); ++k) {
            const double ms = TimeStart(programs[k]);
            if (ms < 0) allShown = false;
            times[k].push_back(ms);
            printf("  %s %.0f ms", NameOf(programs[k]).c_str(), ms);
        }
        printf("\n");
        fflush(stdout);
    }
    printf("  from process start until the dialog exists, median of %d start(s):\n", rounds);
    for (size_t k = 0; k < programs.size(); ++k) {
        printf("    %-22s %5.0f ms", NameOf(programs[k]).c_str(), Median(times[k]));
        for (size_t bare = 0; bare < programs.size(); ++bare) {
            if (bare == k || NameOf(programs[bare]).rfind("bare_", 0) != 0) continue;
            std::vector<double> ratios;
            for (int r = 0; r < rounds; ++r) ratios.push_back(times[k][r] / times[bare][r]);
            printf("   %.2fx %s", Median(ratios), NameOf(programs[bare]).c_str());
        }
        printf("\n");
    }
    // A start only ever loses time to other work on the machine, so the
    // quickest start of each is the steadier measure of its own cost.
    printf("  the quickest start of each:\n");
    for (size_t k = 0; k < programs.size(); ++k) {
        const double best = *std::min_element(times[k].begin(), times[k].end());
        printf("    %-22s %5.0f ms", NameOf(programs[k]).c_str(), best);
        for (size_t bare = 0; bare < programs.size(); ++bare) {
            if (bare == k || NameOf(programs[bare]).rfind("bare_", 0) != 0) continue;
            const double bareBest = *std::min_element(times[bare].begin(), times[bare].end());
            printf("   %.2fx %s", best / bareBest, NameOf(programs[bare]).c_str());
        }
        printf("\n");
    }
    return allShown ? 0 : 1;
}
