// The shell's document associations for the tests: which program opens a
// kind of document, pointed at a recorder for a test and put back.
#ifndef TESTS_SUPPORT_SHELL_ASSOCIATIONS_H
#define TESTS_SUPPORT_SHELL_ASSOCIATIONS_H

#include <windows.h>

#include <string>
#include <vector>

// Makes the shell open documents with the given extension (".html") with
// the tests' open_recorder program, which notes each path it is given in a
// log; puts the previous association back on destruction.
class OpenRecorder {
public:
    explicit OpenRecorder(const std::string& extension);
    ~OpenRecorder();
    OpenRecorder(const OpenRecorder&) = delete;
    OpenRecorder& operator=(const OpenRecorder&) = delete;
    // The command lines the recorder was started with, waiting up to
    // timeoutMs for at least one.
    std::vector<std::string> Opened(DWORD timeoutMs = 10000) const;

private:
    std::string extension_;
    std::string previousProgId_;
    bool hadKey_ = false;
    bool hadProgId_ = false;
    std::string log_;
};

#endif
