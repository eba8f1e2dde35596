/*
 * Builds the title's folders, captions and name lists from the profile's globals, so the tests
 * follow whichever title the build carries. The path helpers join with single backslashes and
 * nest: InstallFolderIn and ProgramGroupIn both extend MakerFolderIn. The list helpers walk the
 * profile's install and update arrays up to their null entries, and OtherLetterCase makes a name
 * that differs from the given one only in letter case.
 */
#include "tests/support/title_names.h"

#include <windows.h>

#include <cctype>
#include <cstring>

#include "title/profile.h"

std::string MainDialogCaption() { return std::string(g_profileTitle) + " Updata"; }

std::string MakerFolderIn(const std::string& base) { return base + "\\" + g_profileMaker; }

std::string InstallFolderIn(const std::string& base) {
    return MakerFolderIn(base) + "\\" + g_profileFolder;
}

std::string ProgramGroupIn(const std::string& shellFolder) {
    return MakerFolderIn(shellFolder) + "\\" + g_profileTitle;
}

std::string TitleFolderIn(const std::string& base) { return base + "\\" + g_profileFolder; }

std::string InTitleFolder(const std::string& name) {
    return std::string(g_profileFolder) + "\\" + name;
}

namespace {

// An exact, case-sensitive comparison against each install-list entry up to the null entry that
// ends the list.
bool InInstallList(const char* name) {
    for (size_t k = 0; g_installList[k] != nullptr; ++k) {
        if (strcmp(g_installList[k], name) == 0) return true;
    }
    return false;
}

// The flag picks one side of the split. UpdateOnlyNames and NamesInBothLists together hold every
// update-list entry exactly once, in update-list order, duplicates included.
std::vector<std::string> UpdateNames(bool inInstallList) {
    std::vector<std::string> names;
    for (size_t k = 0; g_updateList[k] != nullptr; ++k) {
        if (InInstallList(g_updateList[k]) == inInstallList) names.push_back(g_updateList[k]);
    }
    return names;
}

}  // namespace

std::vector<std::string> UpdateOnlyNames() { return UpdateNames(false); }

std::vector<std::string> NamesInBothLists() { return UpdateNames(true); }

std::vector<std::string> SubfolderEntries() {
    std::vector<std::string> entries;
    for (size_t k = 0; g_installList[k] != nullptr; ++k) {
        // Either separator counts, so "movie/movie01.mpg" and "movie\movie01.mpg" both count as
        // entries in a subfolder.
        if (strpbrk(g_installList[k], "/\\") != nullptr) entries.push_back(g_installList[k]);
    }
    return entries;
}

std::string SubfolderOf(const std::string& entry) {
    // Keeps what comes before the last separator: "movie/movie01.mpg" gives "movie". With no
    // separator, find_last_of gives npos and substr returns the whole entry.
    return entry.substr(0, entry.find_last_of("/\\"));
}

std::string OtherLetterCase(const std::string& text) {
    // Upper case is tried first, and lower case only when upper case changes nothing. "Readme"
    // gives "README", and "README" gives "readme". Text with no ASCII letters comes back
    // unchanged.
    for (bool upper : {true, false}) {
        std::string changed = text;
        for (size_t k = 0; k < changed.size(); ++k) {
            const unsigned char c = static_cast<unsigned char>(changed[k]);
            // Lead bytes are judged by code page 932 whatever the process runs with. A lead byte
            // in the last place just ends the loop.
            if (IsDBCSLeadByteEx(932, c)) {
                ++k;  // the trail byte may look like a letter
            } else if (c < 0x80) {
                changed[k] = static_cast<char>(upper ? toupper(c) : tolower(c));
            }
        }
        if (changed != text) return changed;
    }
    return text;
}
