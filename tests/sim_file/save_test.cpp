// What a run leaves of the machine file: the same file, as its owner set it
// up (owner, group, mode, symlink, hard links), holding what the parts hold,
// with nothing beside it; also after a run the tool ended early.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "sim/machine.h"
#include "support/cli.h"
#include "support/expected.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

std::string bench_file(const std::string &dir, const json &doc = sim::Machine::default_bench())
{
    return test::write_file(dir + "/bench.json", doc.dump(2));
}

// Programs adapter 0 through name; word 2 of the MAC 080B0C0D0E01 is 0x010E.
test::RunResult program(const std::string &name)
{
    return test::run_sim({"--machine", name, "-a", "0", "-i", test::kExampleEep64}, "080B0C0D0E01\n");
}

std::string word2(const std::string &file)
{
    return json::parse(test::read_file(file))["functions"][0]["eeprom"]["data"][2].get<std::string>();
}

std::string directory_of(const std::string &path) { return fs::path(path).parent_path().string(); }

size_t entries(const std::string &dir)
{
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(MachineFileSave, KeepsOwnerGroupAndMode)
{
    std::string dir = test::temp_dir();
    std::string file = bench_file(dir);
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    // Only root can hand a file to someone else, and so keep a stranger's file his.
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(file.c_str(), 4321, 4322), 0);
    }
    struct stat before, after;
    ASSERT_EQ(stat(file.c_str(), &before), 0);

    test::RunResult r = program(file);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(word2(file), "0x010E");
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(entries(dir), 1u);
}

// A bench file shared by a group: whoever saves it, it stays its owner's.
// Another user can neither hand a new file to that owner nor, in a directory
// he may not write, make one at all; the file is written where it is.
TEST(MachineFileSave, SavedByAnotherUserItStaysTheOwnersFile)
{
    if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs root and setpriv";
    struct Case {
        const char *name;
        mode_t dir_mode;
    };
    for (const Case &c : {Case{"directory writable", 0777}, Case{"directory read-only", 0755}}) {
        SCOPED_TRACE(c.name);
        std::string dir = test::temp_dir();
        ASSERT_EQ(chmod(directory_of(dir).c_str(), 0755), 0);  // the tests' root, private to root
        ASSERT_EQ(chmod(dir.c_str(), c.dir_mode), 0);
        std::string file = bench_file(dir);
        std::string eep = test::write_file(dir + "/card.eep", test::read_file(test::kExampleEep64));
        ASSERT_EQ(chmod(file.c_str(), 0666), 0);

        test::RunResult r = test::run_program("/usr/bin/setpriv",
                                              {"--reuid=65534", "--regid=65534", "--clear-groups", MACSTAMP_SIM_PATH,
                                               "--machine", file, "-a", "0", "-i", eep},
                                              "080B0C0D0E01\n");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(word2(file), "0x010E");
        struct stat after;
        ASSERT_EQ(stat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_uid, 0u);
        EXPECT_EQ(after.st_gid, 0u);
        EXPECT_EQ(after.st_mode & 07777, 0666u);
        EXPECT_EQ(entries(dir), 2u);
    }
}

TEST(MachineFileSave, WritesThroughASymlinkToItsTarget)
{
    std::string links = test::temp_dir(), store = test::temp_dir();
    std::string target = bench_file(store);
    std::string link = links + "/bench.json";
    fs::create_symlink(fs::relative(target, links), link);

    test::RunResult r = program(link);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), fs::relative(target, links));
    EXPECT_EQ(word2(target), "0x010E");
    EXPECT_EQ(entries(links), 1u);
    EXPECT_EQ(entries(store), 1u);
}

TEST(MachineFileSave, HardLinkedFileStaysOneFile)
{
    std::string dir = test::temp_dir();
    std::string file = bench_file(dir);
    std::string other = dir + "/also.json";
    fs::create_hard_link(file, other);

    test::RunResult r = program(file);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(word2(other), "0x010E");
    EXPECT_EQ(fs::hard_link_count(file), 2u);
    EXPECT_EQ(entries(dir), 2u);
}

TEST(MachineFileSave, RunEndedEarlyKeepsTheWordsThatReachedThePart)
{
    // The write cycle completes at once, so the wait for busy times out after
    // the first word and the run stops there.
    json doc = sim::Machine::default_bench();
    doc["functions"][0]["eeprom"]["faults"] = {"never_busy"};
    std::string file = bench_file(test::temp_dir(), doc);
    test::RunResult r = program(file);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.out.find(" Timeout1! Write fail!"), std::string::npos) << r.out;
    json data = json::parse(test::read_file(file))["functions"][0]["eeprom"]["data"];
    EXPECT_EQ(data[0], "0x0B08");  // taken
    EXPECT_EQ(data[1], "0x0048");  // never sent: the template's word as before
}

}  // namespace
