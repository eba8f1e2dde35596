// The update procedure in-process, where the program's folder (the tests'
// bin folder) holds no update folder: nothing is copied, and the update
// says it did not complete. Copies from a real update folder are in the
// end-to-end tests of update.exe.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/setup_engine.h"
#include "tests/support/test_env.h"
#include "title/profile.h"
#include "tools/ui_driver.h"

namespace {

const std::string kUpdateFailedText =
    "アップデートが正常に行われませんでした。\nもう一度ご確認の上、アップデートを行ってください。";

}  // namespace

TEST(RunUpdate, WithoutAnUpdateFolderOnlyClearsAttributesAndSaysItDidNotComplete) {
    ASSERT_FALSE(FileExists(TitleFolderIn(ProgramFolder())));
    ScratchDir installed;
    SetupEngine engine;
    const std::string pict = g_installList[kPictEntry];
    const std::string update = g_updateList[0];
    const char* installNames[] = {g_profileExecutable, pict.c_str(), nullptr};
    const char* updateNames[] = {update.c_str(), nullptr};
    engine.installFiles = engine.CopyList(engine.installFiles, installNames);
    engine.updateFiles = engine.CopyList(engine.updateFiles, updateNames);
    strcpy(engine.sourceFolder, g_profileFolder);
    strcpy(engine.installDir, installed.Path().c_str());
    strcpy(engine.sourceDir, TitleFolderIn("e:").c_str());
    MakeFile(installed / pict, 100, 3);
    MakeFile(installed / update, 100, 4);
    SetFileAttributesA((installed / pict).c_str(), FILE_ATTRIBUTE_READONLY);
    SetFileAttributesA((installed / update).c_str(), FILE_ATTRIBUTE_READONLY);

    MessageBoxCatcher catcher;
    engine.RunUpdate();
    ASSERT_EQ(catcher.Boxes().size(), 1u);
    const BoxInfo& box = catcher.Boxes()[0];
    EXPECT_EQ(box.caption, "確認");
    EXPECT_EQ(box.text, kUpdateFailedText);
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_TRUE(box.warningIcon);
    EXPECT_EQ(box.buttons, std::vector<int>{IDOK});

    EXPECT_EQ(std::string(engine.sourceDir), ProgramFolder());
    for (const std::string& name : {pict, update}) {
        EXPECT_EQ(GetFileAttributesA((installed / name).c_str()) & FILE_ATTRIBUTE_READONLY, 0u)
            << name;
        EXPECT_EQ(FileBytes(installed / name), 100) << name;
    }
    EXPECT_FALSE(FileExists(installed / g_profileExecutable));
}

TEST(RunUpdate, EmptyListsUpdateNothing) {
    SetupEngine engine;
    const char* none[] = {nullptr};
    engine.installFiles = engine.CopyList(engine.installFiles, none);
    engine.updateFiles = engine.CopyList(engine.updateFiles, none);
    MessageBoxCatcher catcher;
    engine.RunUpdate();
    ASSERT_EQ(catcher.Boxes().size(), 1u);
    EXPECT_EQ(catcher.Boxes()[0].text, kUpdateFailedText);
}

namespace {

// Faults that need the stream seam: one replacement taken through the
// engine's own step, from a replacement folder into an installation.
size_t ReadEndingEarly(void* buffer, size_t bytes, FILE* stream) {
    // The first block comes back half-read and the stream is not at its end.
    return StandardCopyStreamOps().read(buffer, bytes / 2, stream);
}
size_t WriteFailingAtTheEnd(const void* buffer, size_t bytes, FILE* stream) {
    return bytes < kCopyChunkBytes ? 0 : StandardCopyStreamOps().write(buffer, bytes, stream);
}
BOOL WholeCopyFailing(const char*, const char*) { return FALSE; }

}  // namespace

TEST(UpdateOneFile, AFailedCopyLeavesTheInstalledFileAsItWas) {
    struct Case {
        const char* what;
        CopyStreamOps ops;
        bool replaced;
    };
    const CopyStreamOps standard = StandardCopyStreamOps();
    const Case cases[] = {
        {"read error part-way, unreadable for the whole-file copy too",
         {ReadEndingEarly, standard.write, WholeCopyFailing}, false},
        {"the last block not written (a full drive)",
         {standard.read, WriteFailingAtTheEnd, WholeCopyFailing}, false},
        {"read error part-way, the whole-file copy reads it",
         {ReadEndingEarly, standard.write, standard.copyWhole}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir root;
        SetupEngine engine;
        const std::string pict = g_installList[kPictEntry];
        const std::string replacement = TitleFolderIn(root.Path()) + "\\" + pict;
        strcpy(engine.sourceDir, root.Path().c_str());
        strcpy(engine.sourceFolder, g_profileFolder);
        MakeFolder(TitleFolderIn(root.Path()));
        MakeFolder(root / "installed");
        strcpy(engine.installDir, (root / "installed").c_str());
        MakeFile(root / "installed\\" + pict, 150000, 1);
        MakeFile(replacement, 170000, 2);
        const FolderFiles before = ReadFolderFiles(root / "installed");

        FileUpdate result;
        {
            CopyStreamOpsGuard streams(c.ops);
            result = engine.UpdateOneFile(pict.c_str());
        }

        EXPECT_EQ(result, c.replaced ? FileUpdate::kReplaced : FileUpdate::kFailed);
        FolderFiles expected = before;
        if (c.replaced) expected[pict] = ReadBytes(replacement);
        const FolderFiles after = ReadFolderFiles(root / "installed");
        EXPECT_EQ(after.size(), 1u);  // no temporary file stays behind
        EXPECT_TRUE(after == expected);
    }
}
