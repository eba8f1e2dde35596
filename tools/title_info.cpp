// Prints the title profile as shell assignments, so that the scripts take
// the title's names, lists and sizes from title/ instead of spelling them
// again. Built for the machine the scripts run on (scripts/lib/title.sh), from
// the same profile.cpp the programs are built from; its texts come out as
// UTF-8, the source's own encoding.
//
//   eval "$(title-info)"   sets KIT_TITLE, KIT_MAKER, KIT_FOLDER, ...
#include <cstdio>
#include <cstring>

#include "title/profile.h"

namespace {

// A text in single quotes; a name holding a quote could not be passed on
// safely, and no title's file names do.
bool Quoted(const char* text) {
    if (strchr(text, '\'') != nullptr) {
        fprintf(stderr, "title-info: a quote in the profile text \"%s\"\n", text);
        return false;
    }
    printf("'%s'", text);
    return true;
}

bool Text(const char* name, const char* text) {
    printf("%s=", name);
    bool ok = Quoted(text);
    printf("\n");
    return ok;
}

bool List(const char* name, const char* const* list, const char* first) {
    printf("%s=(", name);
    bool ok = true;
    for (size_t k = 0; list[k] != nullptr; ++k) {
        if (k > 0) printf(" ");
        ok = Quoted(k == 0 && first != nullptr ? first : list[k]) && ok;
    }
    printf(")\n");
    return ok;
}

}  // namespace

int main() {
    bool ok = Text("KIT_TITLE", g_profileTitle) && Text("KIT_MAKER", g_profileMaker) &&
              Text("KIT_FOLDER", g_profileFolder) &&
              Text("KIT_EXECUTABLE", g_profileExecutable) &&
              Text("KIT_KEY", g_profileKeyPath) && Text("KIT_BANNER", g_profileBanner) &&
              Text("KIT_WINDOW_CLASS", g_windowClassName);
    // Entry 0 of the install list is the executable, as the programs set it
    // at start-up.
    ok = List("KIT_INSTALL_LIST", g_installList, g_profileExecutable) && ok;
    ok = List("KIT_UPDATE_LIST", g_updateList, nullptr) && ok;
    ok = List("KIT_VOLUME_LABELS", g_volumeLabelList, nullptr) && ok;
    printf("KIT_README_ENTRY=%d\nKIT_UNINSTALLER_ENTRY=%d\n", kReadmeEntry, kUninstallerEntry);
    printf("KIT_REQUIRED_MEGABYTES=%d\nKIT_TYPE1_MEGABYTES=%d\nKIT_TYPE2_MEGABYTES=%d\n",
           g_requiredMegabytes, g_type1Megabytes, g_type2Megabytes);
    printf("KIT_OPTION_MEGABYTES=(%d %d %d %d)\n", g_optionBaseMegabytes, g_optionPictMegabytes,
           g_optionTuneMegabytes, g_optionTalkMegabytes);
    return ok ? 0 : 1;
}
