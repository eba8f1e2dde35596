// How the test support refuses to go on when the environment cannot be
// made as a test asks: an exception, which gtest reports as the test's
// failure with the reason.
#ifndef TESTS_SUPPORT_SETUP_FAILURE_H
#define TESTS_SUPPORT_SETUP_FAILURE_H

#include <stdexcept>
#include <string>

[[noreturn]] inline void Fail(const std::string& what) {
    throw std::runtime_error("test environment: " + what);
}

#endif
