// The compiled-in description of the one title this build installs and
// updates. A build for another title changes only this folder: profile.cpp
// for the names, lists, texts and sizes, icon.ico (drawn by make_icon.py)
// for the programs' icon. The scripts read the same table through
// tools/title_info.cpp.
#ifndef TITLE_PROFILE_H
#define TITLE_PROFILE_H

#include <cstdint>

extern const char g_windowClassName[];
extern const char g_profileTitle[];
extern const char g_profileMaker[];
extern const char g_profileFolder[];
extern const char g_profileExecutable[];
extern const char g_profileKeyPath[];

// Null-terminated name arrays. Entry 0 of the install list is a placeholder
// that start-up replaces with g_profileExecutable.
extern const char* g_installList[];
extern const char* g_updateList[];
extern const char* g_volumeLabelList[];

// Positions in the install list that operations address directly.
enum InstallListPosition : int32_t {
    kExecutableEntry = 0,
    kPictEntry = 1,
    kTalkEntry = 2,
    kTuneEntry = 5,
    kReadmeEntry = 10,
    kUninstallerEntry = 11,
};

extern int32_t g_requiredMegabytes;
extern int32_t g_type1Megabytes;
extern int32_t g_type2Megabytes;

// The setup program's banner, over the dark band at the top of its dialog.
extern const char g_profileBanner[];

// The install options: the check boxes' captions and the megabytes that the
// base data and each of the three large archives (install entries 1, 5
// and 2) take when installed.
extern const char g_optionBaseText[];
extern const char g_optionPictText[];
extern const char g_optionTuneText[];
extern const char g_optionTalkText[];
extern const int32_t g_optionBaseMegabytes;
extern const int32_t g_optionPictMegabytes;
extern const int32_t g_optionTuneMegabytes;
extern const int32_t g_optionTalkMegabytes;

#endif
