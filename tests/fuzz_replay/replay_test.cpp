// Every seed and every saved crashing input of the fuzz targets, run once.
// A broken invariant traps, and a sanitizer finding ends the process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/cli.h"
#include "support/param_names.h"
#include "targets.h"

namespace {

namespace fs = std::filesystem;

struct Target {
    const char *name;
    int (*run)(const uint8_t *, size_t);
};

void PrintTo(const Target &t, std::ostream *os) { *os << t.name; }

class Replay : public ::testing::TestWithParam<Target> {};

TEST_P(Replay, EverySavedInputRuns)
{
    const Target &t = GetParam();
    // The command-line seeds name the example EEP files from the top.
    ASSERT_EQ(chdir(MACSTAMP_SOURCE_DIR), 0);
    size_t inputs = 0;
    for (const char *kind : {"corpus", "regressions"}) {
        const fs::path dir = fs::path(MACSTAMP_SOURCE_DIR) / "fuzz" / kind / t.name;
        if (!fs::is_directory(dir)) continue;
        for (const fs::directory_entry &e : fs::directory_iterator(dir)) {
            const std::string data = test::read_file(e.path().string());
            SCOPED_TRACE(e.path().string());
            EXPECT_EQ(t.run(reinterpret_cast<const uint8_t *>(data.data()), data.size()), 0);
            ++inputs;
        }
    }
    EXPECT_GT(inputs, 0u) << "no seed corpus for " << t.name;
}

INSTANTIATE_TEST_SUITE_P(Targets, Replay,
                         ::testing::Values(Target{"cmdline", fuzz::Cmdline}, Target{"mac_entry", fuzz::MacEntry},
                                           Target{"eep_file", fuzz::EepFile},
                                           Target{"machine_file", fuzz::MachineFile}),
                         test::ByName());

}  // namespace
