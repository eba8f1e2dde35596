// The release as a player gets it, run under 32-bit Wine: the i686
// setup.exe installs the title from the disc image the release script made
// (its files in an emulated CD-ROM drive labelled as the image says), then
// the i686 update.exe of the update package updates that installation.
// Judged by the files, the record in the 32-bit programs' registry view,
// the program group and the exit codes.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "res/resource.h"
#include "tests/support/drives.h"
#include "tests/support/files.h"
#include "tests/support/player.h"
#include "tests/support/programs.h"
#include "tests/support/registry.h"
#include "tests/support/title_names.h"
#include "title/profile.h"
#include "tools/ui_driver.h"

namespace {

// A Unix path of the release, as the prefix's drive z: shows it.
std::string ReleasePath(const std::string& relative) {
    const char* dist = getenv("KIT_RELEASE_DIST");
    if (dist == nullptr) return "";
    std::string path = std::string("z:") + dist + "/../" + relative;
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

// A 32-bit program under qemu takes its time.
constexpr DWORD kSlowProgramMs = 60000;
// The copy of the whole disc there takes longer still.
constexpr DWORD kInstallMs = 120000;

// The package's update.exe started beside its folder, アップデート pressed:
// the box that ends it must say TEXT; answered, the program ends with 0.
// The caller's line is reported with a failure.
void UpdateSaying(int line, const std::string& package, const std::string& text) {
    ::testing::ScopedTrace trace(__FILE__, line, "update started here");
    RunningProgram update(package + "\\update.exe", package);
    ASSERT_TRUE(update.Started()) << update.Describe();
    Player player(update, kSlowProgramMs);
    ASSERT_NE(player.WaitForUpdateDialog(), nullptr) << update.Describe();
    const BoxInfo box = player.PressUpdate();
    ASSERT_NE(box.window, nullptr) << "no box came; " << update.Describe();
    EXPECT_EQ(box.text, text);
    player.Answer(box, IDOK);
    EXPECT_EQ(update.WaitForExit(kSlowProgramMs), 0u) << update.Describe();
}

class ReleaseTest : public ::testing::Test {
protected:
    RecordKeyGuard guard_;
    ScratchDir dir_;
    const std::string target_ = InstallFolderIn("c:\\Program Files");

    void SetUp() override {
        ASSERT_TRUE(TestingThirtyTwoBitPrograms()) << "run through scripts/wine32-run.sh";
        ASSERT_FALSE(ReleasePath("").empty()) << "KIT_RELEASE_DIST names the release";
        ASSERT_FALSE(FileExists(MakerFolderIn("c:\\Program Files"))) << "left over from an earlier run";
    }
    void TearDown() override {
        WaitUntil([] {
            RemoveTree(MakerFolderIn("c:\\Program Files"));
            return !FileExists(MakerFolderIn("c:\\Program Files"));
        }, 10000);
        // The same for the program group the program made.
        WaitUntil([] {
            RemoveTree(MakerFolderIn(CommonProgramsFolder()));
            return !FileExists(MakerFolderIn(CommonProgramsFolder()));
        }, 10000);
    }
};

}  // namespace

TEST_F(ReleaseTest, InstallsFromTheDiscImageThenUpdatesWithThePackage) {
    std::string label;
    std::getline(std::ifstream(ReleasePath("disc-label")), label);
    ASSERT_FALSE(label.empty());
    EmulatedDrive disc('e', DRIVE_CDROM, label);  // the label as the image has it
    disc.AddTree(ReleasePath("disc"));
    const std::string source = TitleFolderIn("e:");
    const FolderFiles discFiles = ReadFolderFiles(source);
    ASSERT_FALSE(discFiles.empty());

    // setup.exe from the disc, as a player starts it.
    DWORD started = GetTickCount();
    {
        RunningProgram setup("e:\\setup.exe", "e:\\");
        ASSERT_TRUE(setup.Started()) << setup.Describe();
        Player player(setup, kInstallMs);
        HWND dialog = player.WaitForSetupDialog();
        ASSERT_NE(dialog, nullptr) << setup.Describe();
        EXPECT_EQ(ControlText(dialog, IDC_LABEL_WHITE), g_profileBanner);
        EXPECT_EQ(ControlText(dialog, IDC_TARGET_PATH), target_);
        const InstallRun run = player.Install();
        EXPECT_EQ(run.question.text, target_ + "\nフォルダを作成します。\nよろしいですか？");
        ASSERT_NE(run.end.window, nullptr) << "the install did not end; " << setup.Describe();
        EXPECT_EQ(run.end.text, "インストールが完了しました。");
        EXPECT_EQ(ControlText(dialog, IDC_INSTALL), "インストール");
        PressButton(dialog, IDCANCEL);
        EXPECT_EQ(setup.WaitForExit(kSlowProgramMs), 0u) << setup.Describe();
    }
    printf("setup.exe (i686) installed from the disc image in %lu ms\n", GetTickCount() - started);

    EXPECT_TRUE(ReadFolderFiles(target_) == discFiles) << "the installation is not the disc's files";
    std::vector<unsigned char> bytes;
    DWORD type = 0;
    ASSERT_TRUE(GetRecordBytes("Dir", &bytes, &type)) << "no record in the 32-bit view";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes.data())), target_);
    ASSERT_TRUE(GetRecordBytes("CD", &bytes, &type));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes.data())), source);
    const std::string group = ProgramGroupIn(CommonProgramsFolder());
    for (const std::string& link : {std::string(g_profileTitle) + ".lnk", std::string("README.lnk"),
                                    std::string("アンインストール.lnk")}) {
        EXPECT_TRUE(FileExists(group + "\\" + link)) << link;
    }

    // The update package beside the installation, as a player unpacks it.
    const std::string package = dir_ / "update";
    MakeFolder(package);
    MakeFolder(package + "\\" + g_profileFolder);
    ASSERT_TRUE(CopyFileA(ReleasePath("dist\\update\\update.exe").c_str(),
                          (package + "\\update.exe").c_str(), FALSE));
    const FolderFiles replacements = ReadFolderFiles(ReleasePath("dist\\update\\") + g_profileFolder);
    for (const auto& file : replacements) {
        const std::string from = ReleasePath("dist\\update\\") + g_profileFolder + "\\" + file.first;
        ASSERT_TRUE(CopyFileA(from.c_str(), (package + "\\" + g_profileFolder + "\\" + file.first).c_str(),
                              FALSE));
    }
    FolderFiles expected = ReadFolderFiles(target_);
    for (const auto& file : replacements) expected[file.first] = file.second;

    // First a download that went wrong: one byte of one file changed. The
    // package's list refuses it, naming the file, and nothing changes.
    std::string damaged;
    for (const auto& file : replacements) {
        if (file.first.find('\\') == std::string::npos && !file.second.empty()) damaged = file.first;
    }
    ASSERT_FALSE(damaged.empty());
    const std::string damagedPath = package + "\\" + g_profileFolder + "\\" + damaged;
    std::vector<char> good = replacements.at(damaged);
    std::vector<char> bad = good;
    bad[bad.size() / 2] ^= 1;
    auto rewrite = [&](const std::vector<char>& bytes) {
        std::ofstream out(damagedPath, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    };
    rewrite(bad);
    const FolderFiles installedBefore = ReadFolderFiles(target_);
    ASSERT_NO_FATAL_FAILURE(UpdateSaying(
        __LINE__, package,
        std::string(g_profileFolder) + "\\" + damaged +
            "\nが見つからないか、壊れています。\nダウンロードしたファイルをもう一度展開してください。"));
    EXPECT_TRUE(ReadFolderFiles(target_) == installedBefore) << "a refused package changed the installation";
    rewrite(good);

    started = GetTickCount();
    ASSERT_NO_FATAL_FAILURE(UpdateSaying(__LINE__, package, "アップデートが完了しました。"));
    printf("update.exe (i686) updated the installation in %lu ms\n", GetTickCount() - started);
    EXPECT_TRUE(ReadFolderFiles(target_) == expected) << "the installation does not hold the update";
    for (const auto& file : replacements) {
        const FILETIME installed = LastWriteTime(target_ + "\\" + file.first);
        const FILETIME replacement = LastWriteTime(package + "\\" + g_profileFolder + "\\" + file.first);
        EXPECT_EQ(CompareFileTime(&installed, &replacement), 0) << file.first;
    }
}
