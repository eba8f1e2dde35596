/*
 * Builds SetupEngine records from EngineFixture values. The fixture factories choose the lists and
 * folder names, and BuildEngine copies them in through the engine's CopyList and into its
 * fixed-size text fields. TheTitle takes the profile's install and update lists; the other
 * factories start from it or from an empty fixture.
 */
#include "tests/support/engine_fixture.h"

#include "tests/support/setup_failure.h"
#include "title/profile.h"

namespace {

std::vector<std::string> Names(const char* const* list) {
    std::vector<std::string> names;
    for (size_t k = 0; list[k] != nullptr; ++k) names.push_back(list[k]);
    return names;
}

// The pointer array borrows the strings in names and ends with a null; the previous list is handed
// to CopyList along with it, and CopyList's result is returned.
FileList Copied(SetupEngine* engine, FileList previous, const std::vector<std::string>& names) {
    std::vector<const char*> list;
    for (const std::string& name : names) list.push_back(name.c_str());
    list.push_back(nullptr);
    return engine->CopyList(previous, list.data());
}

// Leaves room for the terminating zero: a 64-byte field takes at most 63 characters, and a longer
// text fails the test.
void Put(char* field, size_t fieldBytes, const std::string& text) {
    if (text.size() >= fieldBytes) Fail("the engine's field cannot hold " + text);
    text.copy(field, text.size());
    field[text.size()] = '\0';
}

}  // namespace

EngineFixture TheTitle() {
    EngineFixture fixture;
    fixture.installNames = Names(g_installList);
    fixture.updateNames = Names(g_updateList);
    fixture.titleNames = true;
    return fixture;
}

EngineFixture TitleInstalling(const std::string& source, const std::string& base) {
    EngineFixture fixture = TheTitle();
    fixture.sourceDir = source;
    fixture.installBase = base;
    return fixture;
}

EngineFixture FilesCopied(const std::vector<std::string>& names, const std::string& source,
                          const std::string& target) {
    EngineFixture fixture;
    fixture.installNames = names;
    fixture.sourceDir = source;
    fixture.installDir = target;
    return fixture;
}

void BuildEngine(SetupEngine* engine, const EngineFixture& fixture) {
    // Both lists are always rebuilt, even from empty name lists, while each folder field is set
    // only when its string is not empty.
    engine->installFiles = Copied(engine, engine->installFiles, fixture.installNames);
    engine->updateFiles = Copied(engine, engine->updateFiles, fixture.updateNames);
    if (fixture.titleNames) {
        Put(engine->makerName, sizeof engine->makerName, g_profileMaker);
        Put(engine->titleName, sizeof engine->titleName, g_profileTitle);
        Put(engine->sourceFolder, sizeof engine->sourceFolder, g_profileFolder);
    }
    if (!fixture.sourceDir.empty()) Put(engine->sourceDir, sizeof engine->sourceDir, fixture.sourceDir);
    if (!fixture.installBase.empty()) {
        Put(engine->installBase, sizeof engine->installBase, fixture.installBase);
    }
    if (!fixture.installDir.empty()) {
        Put(engine->installDir, sizeof engine->installDir, fixture.installDir);
    }
}
