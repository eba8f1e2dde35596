/*
 * Defines the values profile.h declares for one title: its names, registry key path,
 * null-terminated install, update and volume-label lists, disk-size figures, banner and
 * install-option captions with their megabytes.
 */
#include "title/profile.h"

const char g_windowClassName[] = "Orchidveil　セットアップ";
const char g_profileTitle[] = "Orchidveil";
const char g_profileMaker[] = "Selvane";
const char g_profileFolder[] = "Orchidveil";
const char g_profileExecutable[] = "Orchidveil.exe";
const char g_profileKeyPath[] = "SOFTWARE\\Selvane\\Orchidveil";

// The positions must match InstallListPosition: pict.pac at 1, talk.pac at 2, tune.pac at 5,
// readme.txt at 10, uninst.exe at 11, with entry 0 overwritten at start-up.
const char* g_installList[] = {
    "(title executable)",  // replaced at start-up
    "pict.pac", "talk.pac", "fx.pac", "sysfx.pac", "tune.pac", "book.pac",
    "ogg.dll", "vorbis.dll", "vorbisfile.dll", "readme.txt", "uninst.exe",
    "Apict.pac", "Bpict.pac", "Cpict.pac", "Dpict.pac", "Epict.pac", "Fpict.pac",
    "Gpict.pac", "Hpict.pac", "Setting.exe",
    "pict_2.pac", "talk_2.pac", "fx_2.pac", "sysfx_2.pac", "tune_2.pac", "book_2.pac",
    "debuglog.txt",
    "movie/movie01.mpg", "movie/movie02.mpg", "movie/movie03.mpg", "movie/movie04.mpg",
    "movie/movie05.mpg", "movie/movie06.mpg", "movie/movie07.mpg", "movie/movie08.mpg",
    "movie/movie09.mpg", "movie/movie10.mpg", "movie/movie11.mpg", "movie/movie12.mpg",
    "movie/movie13.mpg", "movie/movie14.mpg", "movie/movie15.mpg", "movie/movie16.mpg",
    "movie/movie17.mpg", "movie/movie18.mpg", "movie/movie19.mpg", "movie/movie20.mpg",
    nullptr,
};

// The six "_2" names also appear in the install list, while book_3 to book_6 appear only here.
const char* g_updateList[] = {
    "pict_2.pac", "talk_2.pac", "fx_2.pac", "sysfx_2.pac", "tune_2.pac", "book_2.pac",
    "book_3.pac", "book_4.pac", "book_5.pac", "book_6.pac",
    nullptr,
};

const char* g_volumeLabelList[] = {
    "Orchidveil",
    nullptr,
};

// Unlike the option sizes below, these three figures are not const, so code elsewhere can change
// them.
int32_t g_requiredMegabytes = 2100;
int32_t g_type1Megabytes = 2100;
int32_t g_type2Megabytes = 2100;

const char g_profileBanner[] = "Orchidveil　セットアップ";

const char g_optionBaseText[] = "基本データ（ゲームの起動に必要です）";
const char g_optionPictText[] = "CG データ（pict.pac）";
const char g_optionTuneText[] = "BGM データ（tune.pac）";
const char g_optionTalkText[] = "音声データ（talk.pac）";
const int32_t g_optionBaseMegabytes = 140;
const int32_t g_optionPictMegabytes = 1200;
const int32_t g_optionTuneMegabytes = 220;
const int32_t g_optionTalkMegabytes = 740;
