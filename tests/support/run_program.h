#pragma once

#include <string>
#include <vector>

// Runs a program without a shell, feeding it `input`, and collects what it printed.
struct ProgramResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

ProgramResult runProgram(const std::vector<std::string>& argv, const std::string& input = {});
