// One whole run of the tool inside the test process, against whatever
// machine is attached, with its console captured.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/run.h"

namespace test {

struct InProcessRun {
    int status;
    std::string out;
    std::string err;
};

inline InProcessRun RunInProcess(std::vector<std::string> args)
{
    args.insert(args.begin(), "macstamp");
    std::vector<char *> argv;
    for (auto &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = macstamp_main(static_cast<int>(args.size()), argv.data());
    std::string out = testing::internal::GetCapturedStdout();
    return {status, out, testing::internal::GetCapturedStderr()};
}

}  // namespace test
