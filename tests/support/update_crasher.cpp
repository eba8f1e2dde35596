// An update that is ended mid-way on purpose: the engine's update of the
// title's lists from KIT_CRASH_SOURCE (the folder that holds the title's
// update folder) into KIT_CRASH_INSTALL, ended at once, as by the task list
// or a power cut, right after step KIT_CRASH_AT (exit code 99). The update
// tests start it and then judge what the next start repairs.
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "engine/seams.h"
#include "engine/setup_engine.h"
#include "engine/text_rules.h"
#include "title/profile.h"

namespace {

int g_crashAt = 0;

bool EndHere(int step) {
    if (step == g_crashAt) TerminateProcess(GetCurrentProcess(), 99);
    return true;
}

}  // namespace

int main() {
    const char* at = getenv("KIT_CRASH_AT");
    const char* install = getenv("KIT_CRASH_INSTALL");
    const char* source = getenv("KIT_CRASH_SOURCE");
    if (at == nullptr || install == nullptr || source == nullptr) return 2;
    g_crashAt = atoi(at);
    SetupEngine engine;
    g_installList[0] = g_profileExecutable;
    engine.Configure(g_installList, g_updateList, g_volumeLabelList, nullptr, g_profileMaker,
                     g_profileTitle, g_profileFolder, 0);
    if (!CopyText(engine.installDir, sizeof engine.installDir, install) ||
        !CopyText(engine.sourceDir, sizeof engine.sourceDir, source)) {
        return 2;
    }
    g_updateStepHook = EndHere;
    engine.UpdateFromSourceDir();
    return 0;  // not reached when the update has that many steps
}
