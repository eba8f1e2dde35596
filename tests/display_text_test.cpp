// The display layer: program texts and paths put together in UTF-16.
#include "engine/display_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

TEST(DisplayText, RunsOnTheAnsiCodePageItWasGiven) {
    // The tests' prefix runs on 932 unless another code page is asked for.
    const char* expected = getenv("KIT_EXPECTED_ACP");
    EXPECT_EQ(GetACP(), expected != nullptr ? static_cast<UINT>(atoi(expected)) : 932u);
}

TEST(DisplayText, PathsAreReadInTheAnsiCodePageAndProgramTextsIn932) {
    // 表 in code page 932; in 1252 the same bytes are a bullet and a backslash.
    const char bytes[] = "\x95\x5c";
    EXPECT_EQ(std::wstring(DisplayText::Program(bytes).text), L"表");
    const std::wstring path = DisplayText::Path(bytes).text;
    EXPECT_EQ(path, GetACP() == 1252 ? std::wstring(L"\u2022\\") : std::wstring(L"表"));
}

TEST(DisplayText, FormatsAProgramTextWithAPathAndANumber) {
    const DisplayText text = DisplayText::Format("%s\nフォルダを作成します。%d回",
                                                 DisplayText::Path("c:\\Games").text, 3);
    EXPECT_EQ(std::wstring(text.text), L"c:\\Games\nフォルダを作成します。3回");
    EXPECT_EQ(std::wstring(DisplayText::Program("アップデート").text), L"アップデート");
}

TEST(DisplayText, AShortcutFileNameIsTheGroupTheNameAndLnkOrNothing) {
    wchar_t file[260];
    ASSERT_TRUE(ShortcutFileName("c:\\Group", "アンインストール", file, 260));
    EXPECT_EQ(std::wstring(file), L"c:\\Group\\アンインストール.lnk");
    // 250 + 1 + 5 + 4 characters do not fit 259; one fewer does.
    const std::string deep(250, 'g');
    EXPECT_FALSE(ShortcutFileName(deep.c_str(), "names", file, 260));
    EXPECT_EQ(std::wstring(file), L"");
    EXPECT_TRUE(ShortcutFileName(deep.c_str(), "name", file, 260));
}
