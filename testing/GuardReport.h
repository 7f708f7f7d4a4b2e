// Prints, when a test process ends, how many parts of moves the final guard of the
// pocketing strategies (toolpath/contours/PathGuard.h) cut per pattern: a run of the
// suite shows which patterns still need the guard ("[guard] ..." lines in the test log).
// Any test file of a binary that runs pocketing strategies includes it once.
#pragma once

#include "toolpath/contours/PathGuard.h"

#include <gtest/gtest.h>

#include <iostream>

namespace guardreport {

class Report : public ::testing::Environment {
public:
    void TearDown() override
    {
        const char* names[] = {"linear", "contour-parallel", "spiral", "radial"};
        for (int p = 0; p < pathguard::kPatterns; ++p)
            if (unsigned long n = pathguard::GuardCuts(pathguard::Pattern(p)))
                std::cout << "[guard] " << names[p] << ": " << n << " parts cut\n";
    }
};

inline ::testing::Environment* const kRegistered = ::testing::AddGlobalTestEnvironment(new Report);

}  // namespace guardreport
