// One whole run of the tool inside the test process, against whatever
// machine is attached, with the operator's input on standard input and the
// console captured.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/run.h"
#include "support/argv.h"
#include "support/console.h"

namespace test {

struct InProcessRun {
    int status;
    std::string out;
    std::string err;
};

inline InProcessRun RunInProcess(const std::vector<std::string> &args, const std::string &input = "")
{
    Argv argv("macstamp", args);
    Console console(input);
    EXPECT_TRUE(console.ok()) << "standard input not replaced";
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = macstamp_main(argv.argc(), argv.argv());
    std::fflush(stdout);
    std::fflush(stderr);
    std::string out = testing::internal::GetCapturedStdout();
    return {status, out, testing::internal::GetCapturedStderr()};
}

}  // namespace test
