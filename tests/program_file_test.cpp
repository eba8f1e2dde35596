// The built update.exe and setup.exe files as a loader and Explorer see them: PE kind and
// subsystem, no compiler DLLs, the icon, the dialog template, the version
// block and the manifest.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Turns a Unix path into the Z: drive path that Wine gives the Unix root, with backslashes:
// /kit/bin/setup.exe becomes Z:\kit\bin\setup.exe.
std::string WinePath(const std::string& unixPath) {
    std::string path = "Z:" + unixPath;
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

// One build to check: its file, and the PE machine and optional-header magic that file must have.
struct Program {
    const char* name;  // "update" or "setup"
    // Joined with name by ProgramParamName to name each case, e.g. setup_x86_64.
    const char* arch;
    std::string path;
    WORD machine;
    WORD optionalMagic;
};

// Four builds: each program for i686 (I386 machine, PE32 magic 0x10B) and for x86_64 (AMD64
// machine, PE32+ magic 0x20B), found in the KIT_I686_BIN and KIT_X86_64_BIN directories.
std::vector<Program> Programs() {
    std::vector<Program> programs;
    for (const char* name : {"update", "setup"}) {
        const std::string file = std::string("/") + name + ".exe";
        programs.push_back({name, "i686", WinePath(KIT_I686_BIN + file), IMAGE_FILE_MACHINE_I386,
                            0x10B});
        programs.push_back({name, "x86_64", WinePath(KIT_X86_64_BIN + file),
                            IMAGE_FILE_MACHINE_AMD64, 0x20B});
    }
    return programs;
}

// Both builds of one of the programs.
std::vector<Program> ProgramsNamed(const std::string& name) {
    std::vector<Program> named;
    for (const Program& program : Programs()) {
        if (name == program.name) named.push_back(program);
    }
    return named;
}

// A missing or unreadable file gives an empty vector. Tests assert against that, or it parses to
// zero facts with no imports.
std::vector<unsigned char> ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>());
}

template <typename T>
T At(const std::vector<unsigned char>& file, size_t offset) {
    // Reads through memcpy, so no alignment is needed. An offset that would run past the end gives
    // a zero value, so a truncated file parses to zeros rather than reads outside the vector.
    T value{};
    if (offset + sizeof(T) <= file.size()) memcpy(&value, file.data() + offset, sizeof(T));
    return value;
}

// A parsed PE header: what the tests look at.
struct PeFacts {
    WORD machine = 0, magic = 0, subsystem = 0;
    std::vector<std::string> imports;  // DLL names, lower case
    std::vector<std::string> sections;  // section names as the file has them
    DWORD symbols = 0;                  // entries of the COFF symbol table
};

PeFacts ReadPe(const std::vector<unsigned char>& file) {
    PeFacts facts;
    // PE layout: the dword at 0x3C gives the header's offset, and the 20-byte COFF header follows
    // the 4-byte signature.
    const size_t pe = At<LONG>(file, 0x3C);
    const size_t coff = pe + 4;
    facts.machine = At<WORD>(file, coff);
    const WORD sections = At<WORD>(file, coff + 2);
    const WORD optionalSize = At<WORD>(file, coff + 16);
    const size_t optional = coff + 20;
    facts.magic = At<WORD>(file, optional);
    facts.subsystem = At<WORD>(file, optional + 68);
    // The optional header's magic decides where the data directories begin: 96 bytes in for PE32,
    // 112 for PE32+.
    const size_t directories = optional + (facts.magic == 0x20B ? 112 : 96);
    // Each directory is an RVA and a size, 8 bytes, so the second one, the import table, starts 8
    // bytes in.
    const DWORD importRva = At<DWORD>(file, directories + 8);
    // Section headers follow the optional header at the size the COFF header gives, 40 bytes each.
    const size_t sectionTable = optional + optionalSize;
    // NumberOfSymbols, 12 bytes into the COFF header; a stripped image has 0 here.
    facts.symbols = At<DWORD>(file, coff + 12);
    for (WORD k = 0; k < sections; ++k) {
        std::string name;
        // A section name takes 8 bytes and is NUL-padded only when shorter, so the loop stops at
        // the eighth byte or at the first zero.
        for (size_t c = 0; c < 8; ++c) {
            const unsigned char byte = At<unsigned char>(file, sectionTable + k * 40 + c);
            if (byte == 0) break;
            name += static_cast<char>(byte);
        }
        facts.sections.push_back(name);
    }
    // Maps an RVA through the section whose raw data holds it. For example, a section at 0x2000
    // stored at 0x600 maps 0x2010 to 0x610. The result 0 means no section holds the RVA, which
    // also ends the import walk.
    auto fileOffset = [&](DWORD rva) -> size_t {
        for (WORD k = 0; k < sections; ++k) {
            size_t header = sectionTable + k * 40;
            DWORD virtualAddress = At<DWORD>(file, header + 12);
            DWORD rawSize = At<DWORD>(file, header + 16);
            DWORD rawOffset = At<DWORD>(file, header + 20);
            if (rva >= virtualAddress && rva < virtualAddress + rawSize) {
                return rawOffset + (rva - virtualAddress);
            }
        }
        return 0;
    };
    // Walks the 20-byte import descriptors until one has a zero name RVA, whose name field is 12
    // bytes in. Each name is read to its NUL or the end of the file and lowered, so the DLL checks
    // ignore case.
    for (size_t entry = fileOffset(importRva); entry != 0; entry += 20) {
        DWORD nameRva = At<DWORD>(file, entry + 12);
        if (nameRva == 0) break;
        size_t name = fileOffset(nameRva);
        std::string dll;
        while (name < file.size() && file[name] != 0) dll += static_cast<char>(tolower(file[name++]));
        facts.imports.push_back(dll);
    }
    return facts;
}

// Turns code page 932 bytes into UTF-16. The tests use it to compare template and file texts
// written as byte strings, and ActivationContext uses it to pass the file path.
std::wstring Wide(const std::string& cp932) {
    wchar_t wide[512] = {};
    MultiByteToWideChar(932, 0, cp932.c_str(), -1, wide, 512);
    return wide;
}

// Reads a classic dialog template.
struct TemplateItem {
    DWORD style;
    short x, y, cx, cy;
    WORD id;
    // The predefined class ordinal when the item gives its class as 0xFFFF and an ordinal; 0 when
    // it gives a class name.
    WORD classAtom;
    std::wstring text;
};
// The header and items of a classic DLGTEMPLATE, as ParseDialog fills them.
struct DialogTemplate {
    DWORD style = 0, exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    std::wstring caption, face;
    WORD pointSize = 0;
    std::vector<TemplateItem> items;
};

// Reads the data as 16-bit words: the header, menu, class and caption, then the font only when
// DS_SETFONT is set, then each item. It trusts the counts and terminators it finds, so the data
// must be a complete template.
DialogTemplate ParseDialog(const BYTE* data) {
    DialogTemplate dialog;
    const WORD* words = reinterpret_cast<const WORD*>(data);
    // Two little-endian words, low word first, make one DWORD.
    auto dword = [&](size_t at) { return static_cast<DWORD>(words[at] | (words[at + 1] << 16)); };
    size_t at = 0;
    dialog.style = dword(at);
    dialog.exStyle = dword(at + 2);
    WORD count = words[4];
    dialog.x = words[5];
    dialog.y = words[6];
    dialog.cx = words[7];
    dialog.cy = words[8];
    at = 9;
    // A name-or-ordinal field is either 0xFFFF and one ordinal word, or a NUL-terminated UTF-16
    // string. Either way, at ends on the word after the field.
    auto skipNameOrOrdinal = [&]() {
        if (words[at] == 0xFFFF) { at += 2; return; }
        while (words[at] != 0) ++at;
        ++at;
    };
    auto readText = [&]() {
        std::wstring text;
        while (words[at] != 0) text += static_cast<wchar_t>(words[at++]);
        ++at;
        return text;
    };
    skipNameOrOrdinal();  // menu
    skipNameOrOrdinal();  // class
    dialog.caption = readText();
    if (dialog.style & DS_SETFONT) {
        dialog.pointSize = words[at++];
        dialog.face = readText();
    }
    for (WORD k = 0; k < count; ++k) {
        if (at % 2) ++at;  // items start on a DWORD boundary
        TemplateItem item;
        item.style = dword(at);
        // Words at and at+1 hold the style, at+2 and at+3 the extended style, which is not kept.
        item.x = words[at + 4];
        item.y = words[at + 5];
        item.cx = words[at + 6];
        item.cy = words[at + 7];
        item.id = words[at + 8];
        at += 9;
        item.classAtom = words[at] == 0xFFFF ? words[at + 1] : 0;
        skipNameOrOrdinal();
        item.text = readText();
        // The count of creation-data bytes that ends each item; those bytes are skipped rounded up
        // to whole words, so 3 bytes skip 2 words.
        WORD extra = words[at++];
        at += (extra + 1) / 2;
        dialog.items.push_back(item);
    }
    return dialog;
}

// Each case loads its build as a data file and image resource module, so its resources can be read
// without running it. SetUp's assert stops the case when the file cannot be loaded.
class ProgramFileTest : public ::testing::TestWithParam<Program> {
protected:
    HMODULE module_ = nullptr;
    void SetUp() override {
        module_ = LoadLibraryExA(GetParam().path.c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module_, nullptr) << GetParam().path;
    }
    void TearDown() override {
        if (module_) FreeLibrary(module_);
    }
    // Copies one resource out of the loaded module. A resource that is not found gives an empty
    // vector, which the callers assert against.
    std::vector<BYTE> Resource(LPCSTR type, LPCSTR name, WORD language) {
        HRSRC found = FindResourceExA(module_, type, name, language);
        if (found == nullptr) return {};
        const BYTE* data = static_cast<const BYTE*>(LockResource(LoadResource(module_, found)));
        return std::vector<BYTE>(data, data + SizeofResource(module_, found));
    }
};

constexpr WORD kJapanese = MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT);

}  // namespace

TEST_P(ProgramFileTest, IsAStaticGuiProgramOfItsArchitecture) {
    // ReadWhole and ReadPe read the file from disk, apart from the module loaded in SetUp.
    PeFacts pe = ReadPe(ReadWhole(GetParam().path));
    EXPECT_EQ(pe.machine, GetParam().machine);
    EXPECT_EQ(pe.magic, GetParam().optionalMagic);
    EXPECT_EQ(pe.subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
    // An empty list would pass the loop trivially, so a parse that found no imports fails here.
    ASSERT_FALSE(pe.imports.empty());
    for (const std::string& dll : pe.imports) {
        // No imported DLL name may contain GCC's runtime library names, so the program needs none
        // of those DLLs beside it.
        EXPECT_EQ(dll.find("libgcc"), std::string::npos) << dll;
        EXPECT_EQ(dll.find("libstdc++"), std::string::npos) << dll;
        EXPECT_EQ(dll.find("winpthread"), std::string::npos) << dll;
    }
}

// A DLL Windows does not always take from the system folder (not one of
// the KnownDLLs) is looked for beside the program first: a copy planted in
// a download folder would run inside it. Every DLL imported is also loaded
// at each start, before the dialog: the shell and COM (shell32, ole32),
// which only a few setup commands need, are loaded when needed too.
TEST_P(ProgramFileTest, ImportsOnlyTheFiveDllsEveryStartNeeds) {
    // Names are compared as ReadPe gives them, in lower case, so an import in any case matches.
    const std::vector<std::string> known = {"kernel32.dll", "user32.dll", "gdi32.dll",
                                            "advapi32.dll", "msvcrt.dll"};
    PeFacts pe = ReadPe(ReadWhole(GetParam().path));
    ASSERT_FALSE(pe.imports.empty());
    for (const std::string& dll : pe.imports) {
        EXPECT_NE(std::find(known.begin(), known.end(), dll), known.end()) << dll;
    }
}

// What ships is built for release: stripped, no debugging sections, and
// within its size budget.
TEST_P(ProgramFileTest, IsStrippedAndWithinItsSizeBudget) {
    const std::vector<unsigned char> file = ReadWhole(GetParam().path);
    ASSERT_FALSE(file.empty());
    // The budget is compared with the file's length in bytes.
    EXPECT_LE(file.size(), size_t{KIT_PROGRAM_BUDGET}) << GetParam().path;
    PeFacts pe = ReadPe(file);
    EXPECT_EQ(pe.symbols, 0u);
    for (const std::string& section : pe.sections) {
        // Long names ("/4") point into a string table only unstripped
        // files carry; the debugging sections have such names.
        EXPECT_NE(section[0], '/') << section;
        EXPECT_EQ(section.find(".debug"), std::string::npos) << section;
    }
}

TEST_P(ProgramFileTest, CarriesOneFortyEightPixelIcon) {
    // A group icon is a 6-byte header and one 14-byte entry per image, so the size alone allows
    // exactly one entry. Byte 4 holds the count, bytes 6 and 7 the width and height, and bytes 12
    // and 13 the bit count.
    std::vector<BYTE> group = Resource(RT_GROUP_ICON, MAKEINTRESOURCEA(104), kJapanese);
    ASSERT_EQ(group.size(), 6u + 14u);
    EXPECT_EQ(group[4] | (group[5] << 8), 1);  // one image
    EXPECT_EQ(group[6], 48);                   // width
    EXPECT_EQ(group[7], 48);                   // height
    EXPECT_EQ(group[12] | (group[13] << 8), 32);  // bits per pixel
}

namespace {

// Each layout's own checks, on the program that carries it.
class UpdateProgramFileTest : public ProgramFileTest {};
// Empty subclasses of the fixture, so that each can be instantiated with only one program's
// builds.
class SetupProgramFileTest : public ProgramFileTest {};

}  // namespace

// Compares every header field and every item of the dialog with the table, items in template
// order. The texts are CP932 bytes turned into UTF-16 by Wide.
TEST_P(UpdateProgramFileTest, UpdateDialogTemplateIsAsTabled) {
    std::vector<BYTE> data = Resource(RT_DIALOG, MAKEINTRESOURCEA(105), kJapanese);
    ASSERT_FALSE(data.empty());
    DialogTemplate dialog = ParseDialog(data.data());
    EXPECT_EQ(dialog.style, 0x80C000C0u);
    EXPECT_EQ(dialog.exStyle, 0u);
    EXPECT_EQ(dialog.x, 0);
    EXPECT_EQ(dialog.y, 0);
    EXPECT_EQ(dialog.cx, 187);
    EXPECT_EQ(dialog.cy, 51);
    EXPECT_EQ(dialog.caption, Wide("\xc0\xde\xb2\xb1\xdb\xb8\xde"));  // ﾀﾞｲｱﾛｸﾞ
    EXPECT_EQ(dialog.pointSize, 9);
    EXPECT_EQ(dialog.face, Wide("\x82\x6c\x82\x72\x20\x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e"));
    struct Item { WORD id; WORD atom; const char* text; DWORD style; short x, y, cx, cy; };
    const Item expected[] = {
        {1008, 0x80, "\x83\x41\x83\x62\x83\x76\x83\x66\x81\x5b\x83\x67", 0x50010001, 7, 30, 78, 14},
        {2, 0x80, "\xb7\xac\xdd\xbe\xd9", 0x50010000, 102, 30, 78, 14},
        {1009, 0x82, "Static", 0x50020000, 7, 7, 173, 20},
    };
    // Asserted first, so the loop below never indexes past the parsed items.
    ASSERT_EQ(dialog.items.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const TemplateItem& item = dialog.items[k];
        EXPECT_EQ(item.id, expected[k].id);
        EXPECT_EQ(item.classAtom, expected[k].atom);
        EXPECT_EQ(item.text, Wide(expected[k].text));
        EXPECT_EQ(item.style, expected[k].style);
        EXPECT_EQ(item.x, expected[k].x);
        EXPECT_EQ(item.y, expected[k].y);
        EXPECT_EQ(item.cx, expected[k].cx);
        EXPECT_EQ(item.cy, expected[k].cy);
    }
}

// Checks only that each listed control id is present in setup's layout and in its options dialog;
// the order, extra items and placement are not checked.
TEST_P(SetupProgramFileTest, SetupCarriesItsLayoutAndTheOptionsDialog) {
    std::vector<BYTE> layout = Resource(RT_DIALOG, MAKEINTRESOURCEA(105), kJapanese);
    ASSERT_FALSE(layout.empty());
    std::vector<WORD> ids;
    for (const TemplateItem& item : ParseDialog(layout.data()).items) ids.push_back(item.id);
    for (WORD id : {1000, 1001, 1002, 1003, 1004, 1005, 1006, 1014, 1017, 1018, 1019, 1020, 1021, 2}) {
        EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << id;
    }
    std::vector<BYTE> options = Resource(RT_DIALOG, MAKEINTRESOURCEA(109), kJapanese);
    ASSERT_FALSE(options.empty());
    ids.clear();
    for (const TemplateItem& item : ParseDialog(options.data()).items) ids.push_back(item.id);
    for (WORD id : {1011, 1012, 1013, 1015, 1020, 1021, 1022, 1023}) {
        EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << id;
    }
}

// The string table is looked up under 041104b0, which is the translation pair checked at the end,
// 0x0411 and 1200 (0x04b0), written as hex.
TEST_P(ProgramFileTest, VersionBlockNamesTheProgram) {
    const std::string& path = GetParam().path;
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> block(size);
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, block.data()));
    // An absent key gives "<missing>", so the failure shows a visible value. The length from
    // VerQueryValueA may count the NUL, which strnlen drops.
    auto text = [&](const char* name) {
        std::string query = std::string("\\StringFileInfo\\041104b0\\") + name;
        char* value = nullptr;
        UINT length = 0;
        if (!VerQueryValueA(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length))
            return std::string("<missing>");
        return std::string(value, length ? strnlen(value, length) : 0);
    };
    const std::string name = GetParam().name;
    EXPECT_EQ(text("FileDescription"), name);
    EXPECT_EQ(text("ProductName"), name);
    EXPECT_EQ(text("OriginalFilename"), name + ".exe");
    EXPECT_EQ(text("FileVersion"), "1, 0, 1, 1");
    EXPECT_EQ(text("ProductVersion"), "1, 0, 1, 1");
    EXPECT_EQ(text("Comments"), "");
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    // The fixed block carries the same four parts as the strings: 0x00010000 is 1, 0 and
    // 0x00010001 is 1, 1.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00010001u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00010001u);
    WORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &length));
    // One language and code page pair: two WORDs, 4 bytes.
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(translation[0], 0x0411);
    EXPECT_EQ(translation[1], 1200);
}

namespace {

// Windows 8, 8.1 and 10/11 treat a program as written for them (version
// answers, DPI and other behaviours) only when its manifest names them.
const GUID kSupportedSystems[] = {
    {0xe2011457, 0x1546, 0x43c5, {0xa5, 0xfe, 0x00, 0x8d, 0xee, 0xe3, 0xd3, 0xf0}},  // Vista
    {0x35138b9a, 0x5d96, 0x4fbd, {0x8e, 0x2d, 0xa2, 0x44, 0x02, 0x25, 0xf9, 0x3a}},  // 7
    {0x4a2f28e3, 0x53b9, 0x4441, {0xba, 0x9c, 0xd6, 0x9d, 0x4a, 0x4a, 0x6e, 0x38}},  // 8
    {0x1f676c76, 0x80e1, 0x4239, {0x95, 0xbb, 0x83, 0xd0, 0xf6, 0xd0, 0xda, 0x78}},  // 8.1
    {0x8e0f7a12, 0xbfb3, 0x4fe8, {0xb9, 0xa5, 0x48, 0xfd, 0x50, 0xa1, 0x5a, 0x9a}},  // 10, 11
};

// What CompatibilityInformationInActivationContext gives on Windows 10 and
// under Wine: MinGW's headers still declare the element without its last
// field, 20 bytes instead of 32.
struct CompatibilityElement {
    GUID id;
    ACTCTX_COMPATIBILITY_ELEMENT_TYPE type;
    ULONGLONG maxVersionTested;
};
// A count followed by that many elements. elements[1] only gives the array its start, and the test
// reads count elements from the buffer.
struct CompatibilityInformation {
    DWORD count;
    CompatibilityElement elements[1];
};

// The program's manifest (RT_MANIFEST 1) as the loader reads it: an
// activation context made from the file itself, so a declaration under
// the wrong element or namespace counts as missing, as it would on Windows.
struct ActivationContext {
    // CreateActCtxW returns INVALID_HANDLE_VALUE on failure, so the destructor releases only a
    // context that was made.
    HANDLE handle = INVALID_HANDLE_VALUE;
    explicit ActivationContext(const std::string& path) {
        const std::wstring file = Wide(path);
        ACTCTXW request = {};
        request.cbSize = sizeof request;
        request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
        request.lpSource = file.c_str();
        request.lpResourceName = MAKEINTRESOURCEW(1);  // CREATEPROCESS_MANIFEST_RESOURCE_ID
        handle = CreateActCtxW(&request);
    }
    ~ActivationContext() {
        if (handle != INVALID_HANDLE_VALUE) ReleaseActCtx(handle);
    }
    // Not copyable, so the handle is released once.
    ActivationContext(const ActivationContext&) = delete;
    ActivationContext& operator=(const ActivationContext&) = delete;
};

}  // namespace

// Both programs write under Program Files and HKLM: they ask for an
// administrator at start, on every Windows since Vista, know Windows 10 and
// 11, and draw their dialogs at the system DPI instead of being stretched.
TEST_P(ProgramFileTest, ManifestDeclaresRightsSystemsAndDpiAwareness) {
    ActivationContext context(GetParam().path);
    ASSERT_NE(context.handle, INVALID_HANDLE_VALUE) << GetLastError();

    ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION level = {};
    SIZE_T written = 0;
    ASSERT_TRUE(QueryActCtxW(0, context.handle, nullptr, RunlevelInformationInActivationContext,
                             &level, sizeof level, &written));
    EXPECT_EQ(level.RunLevel, ACTCTX_RUN_LEVEL_REQUIRE_ADMIN);
    EXPECT_EQ(level.UiAccess, 0u);

    // 1024 bytes leave room for the count and more elements than the five expected. The assert
    // below checks that the count fits within the bytes that were written.
    BYTE buffer[1024] = {};
    ASSERT_TRUE(QueryActCtxW(0, context.handle, nullptr, CompatibilityInformationInActivationContext,
                             buffer, sizeof buffer, &written));
    const auto* compatibility = reinterpret_cast<const CompatibilityInformation*>(buffer);
    // Guards the loop: all count elements must lie within the bytes QueryActCtxW wrote.
    ASSERT_LE(offsetof(CompatibilityInformation, elements) +
                  compatibility->count * sizeof(CompatibilityElement), written);
    std::vector<GUID> systems;
    for (DWORD k = 0; k < compatibility->count; ++k) {
        const CompatibilityElement& element = compatibility->elements[k];
        // Only OS entries count. The checks then want exactly as many as kSupportedSystems lists,
        // each one present.
        if (element.type == ACTCTX_COMPATIBILITY_ELEMENT_TYPE_OS) systems.push_back(element.id);
    }
    EXPECT_EQ(systems.size(), std::size(kSupportedSystems));
    for (const GUID& system : kSupportedSystems) {
        EXPECT_NE(std::find(systems.begin(), systems.end(), system), systems.end())
            << std::hex << system.Data1;
    }

    wchar_t dpiAware[32] = {};
    // dpiAware is read through the activation context, as the loader resolves it, not from the
    // manifest text.
    ASSERT_TRUE(QueryActCtxSettingsW(0, context.handle, nullptr, L"dpiAware", dpiAware,
                                     std::size(dpiAware), &written))
        << GetLastError();
    EXPECT_STREQ(dpiAware, L"true");

    // Nothing else: no common controls 6 (the dialogs keep their look) and
    // no per-monitor awareness (the dialogs are not laid out again when
    // moved to another screen).
    HRSRC found = FindResourceA(module_, MAKEINTRESOURCEA(1), RT_MANIFEST);
    ASSERT_NE(found, nullptr);
    // A plain text search of the raw manifest: any of these words anywhere in it, even in an XML
    // comment, fails the test.
    const char* data = static_cast<const char*>(LockResource(LoadResource(module_, found)));
    const std::string manifest(data, SizeofResource(module_, found));
    for (const char* absent : {"dependency", "Microsoft.Windows.Common-Controls", "dpiAwareness",
                               "PerMonitor"}) {
        EXPECT_EQ(manifest.find(absent), std::string::npos) << absent;
    }
}

namespace {

// Gives case names such as update_i686. gtest accepts only letters, digits and underscores in
// these names, which holds for every name and arch here.
std::string ProgramParamName(const ::testing::TestParamInfo<Program>& info) {
    return std::string(info.param.name) + "_" + info.param.arch;
}

}  // namespace

// All four builds feed the shared fixture, while each subclass gets only its own program's two
// builds.
INSTANTIATE_TEST_SUITE_P(BothBuilds, ProgramFileTest, ::testing::ValuesIn(Programs()),
                         ProgramParamName);
INSTANTIATE_TEST_SUITE_P(BothBuilds, UpdateProgramFileTest,
                         ::testing::ValuesIn(ProgramsNamed("update")), ProgramParamName);
INSTANTIATE_TEST_SUITE_P(BothBuilds, SetupProgramFileTest,
                         ::testing::ValuesIn(ProgramsNamed("setup")), ProgramParamName);
