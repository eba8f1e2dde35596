// Engines for the in-process tests, built from a few named fixtures in
// place of filling the record field by field in each test.
#ifndef TESTS_SUPPORT_ENGINE_FIXTURE_H
#define TESTS_SUPPORT_ENGINE_FIXTURE_H

#include <string>
#include <vector>

#include "engine/setup_engine.h"

// What a test's engine is given: its two lists, the profile's maker, title
// and folder names or none, and its folders (an empty one is left as a new
// engine has it).
struct EngineFixture {
    std::vector<std::string> installNames;
    std::vector<std::string> updateNames;
    bool titleNames = false;
    std::string sourceDir;
    std::string installBase;
    std::string installDir;
};

// The profile's title as the programs configure it, without looking for
// its source or reading its record.
EngineFixture TheTitle();
// The title installing from source into a folder under base.
EngineFixture TitleInstalling(const std::string& source, const std::string& base);
// Files of the given names copied from one folder into another, with no
// title around them.
EngineFixture FilesCopied(const std::vector<std::string>& names, const std::string& source,
                          const std::string& target);

void BuildEngine(SetupEngine* engine, const EngineFixture& fixture);

#endif
