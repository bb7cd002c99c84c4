// A stop signal during the image write: the word on the bus is finished, the
// part left write-disabled and the lines given back, then the run ends with
// 128 + the signal and says how far it got.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "image/image.h"
#include "interrupt/child_run.h"
#include "seeprom/seeprom.h"
#include "support/cli.h"
#include "support/expected.h"
#include "support/ledger_facts.h"
#include "support/param_names.h"

namespace interrupt_test {
namespace {

using Kind = sim::EepromCommand::Kind;

std::string Console(int lan) { return test::kBanner + "\nPlease scan MAC for LAN " + std::to_string(lan) + ": \n"; }

Words Programmed(int adapter, size_t words)
{
    uint16_t file[kImageWords] = {};
    ROMSize = static_cast<uint16_t>(words);
    EXPECT_EQ(ReadImage(TemplateOf(adapter).c_str(), file), 1);
    ROMSize = 64;
    return test::Programmed(Words(file, file + kImageWords), words);
}

// Sends sig once, while the WRITE of word k is on the bus; a second signal
// (if any) follows on the next command the part decodes.
OnCommand SignalAtWord(unsigned k, int sig, int second = 0)
{
    return [=, fired = 0](const sim::EepromCommand &c, sim::Eeprom93 &) mutable {
        if (fired == 1 && second != 0) {
            fired = 2;
            raise(second);
        }
        if (fired == 0 && c.kind == Kind::Write && c.address == k) {
            fired = 1;
            raise(sig);
        }
    };
}

struct StopCase {
    const char *name;
    int adapter;
    size_t words;
    unsigned k;
    int sig;
    int second;
};

class StopTest : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopTest, WordInProgressFinishesThenThePartIsLeftSafe)
{
    const StopCase &c = GetParam();
    ChildRun r = RunChild(c.adapter, TemplateOf(c.adapter), SignalAtWord(c.k, c.sig, c.second));
    ASSERT_EQ(r.after.size(), c.words);
    const Words image = Programmed(c.adapter, c.words);

    EXPECT_EQ(r.status, 128 + c.sig);
    EXPECT_EQ(r.out, Console(c.adapter + 1));
    EXPECT_EQ(r.err, "macstamp: interrupted after word " + std::to_string(c.k + 1) + " of " + std::to_string(c.words) +
                         " was written; the EEPROM holds a partial image: program it again\n");
    for (size_t i = 0; i < c.words; ++i) ASSERT_EQ(r.after[i], i <= c.k ? image[i] : r.before[i]) << "word " << i;
    EXPECT_FALSE(r.write_enabled);
    EXPECT_FALSE(r.request_bit);
}

INSTANTIATE_TEST_SUITE_P(Flavours, StopTest,
                         ::testing::Values(StopCase{"ByteSigintAtWord0", 0, 64, 0, SIGINT, 0},
                                           StopCase{"ByteSigtermAtWord40", 0, 64, 40, SIGTERM, 0},
                                           StopCase{"EecdSigintAtWord17", 1, 64, 17, SIGINT, 0},
                                           StopCase{"Eecd256SigintAtWord200", 2, 256, 200, SIGINT, 0},
                                           StopCase{"Eecd256SighupThenSigint", 2, 256, 99, SIGHUP, SIGINT},
                                           StopCase{"ByteSigquitThenSigterm", 0, 64, 62, SIGQUIT, SIGTERM}),
                         test::ByName());

// A signal while the last word is on the bus comes too late to stop the
// write: the image is whole and read back, and the run still ends as asked.
TEST(StopAfterLastWord, ImageIsWholeAndVerified)
{
    for (int adapter : {0, 2}) {
        SCOPED_TRACE(adapter);
        const size_t words = adapter == 2 ? 256 : 64;
        ChildRun r = RunChild(adapter, TemplateOf(adapter), SignalAtWord(static_cast<unsigned>(words - 1), SIGINT));
        EXPECT_EQ(r.status, 130);
        EXPECT_EQ(r.out, Console(adapter + 1));
        EXPECT_EQ(r.err, "macstamp: interrupted after the whole image was written\n");
        EXPECT_EQ(r.after, Programmed(adapter, words));
        EXPECT_FALSE(r.write_enabled);
        EXPECT_FALSE(r.request_bit);
    }
}

// Ctrl-Z during the write is held until the lines are given back: the job
// stops with the part write-disabled and the controller's lines released,
// and once continued the run completes as if nothing had happened.
TEST(JobStopDuringWrite, TakesEffectOnlyOnceTheLinesAreGivenBack)
{
    for (int adapter : {0, 1}) {
        SCOPED_TRACE(adapter);
        ChildRun r = RunChild(adapter, TemplateOf(adapter), SignalAtWord(5, SIGTSTP));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.after, Programmed(adapter, 64));
        ASSERT_TRUE(r.stopped);
        EXPECT_EQ(r.writes_at_stop, 64u);
        EXPECT_FALSE(r.write_enabled_at_stop);
        EXPECT_FALSE(r.request_bit_at_stop);
    }
}

// The backup a ledger keeps is read with the lines taken as for the write:
// Ctrl-Z during it takes effect only once the whole part is read and the
// lines are given back.
TEST(JobStopDuringBackupRead, TakesEffectOnlyOnceTheLinesAreGivenBack)
{
    for (int adapter : {0, 1}) {
        SCOPED_TRACE(adapter);
        const std::string ledger = test::NewLedger(test::temp_dir() + "/ledger.db");
        ChildRun r = RunChildWith(adapter, {"-i", TemplateOf(adapter), "--ledger", ledger},
                                  [fired = false](const sim::EepromCommand &c, sim::Eeprom93 &) mutable {
                                      if (!fired && c.kind == Kind::Read && c.address == 5) {
                                          fired = true;
                                          raise(SIGTSTP);
                                      }
                                  });
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.after, Programmed(adapter, 64));
        ASSERT_TRUE(r.stopped);
        EXPECT_EQ(r.last_read_at_stop, 63);
        EXPECT_EQ(r.writes_at_stop, 0u);
        EXPECT_FALSE(r.request_bit_at_stop);
    }
}

// A stop signal that has come but not yet been handled when the prompt
// looks for one (here held pending until then) must still end the wait for
// the operator, who may never type: nothing is written.
TEST(StopAtThePrompt, SignalNotYetHandledEndsTheWait)
{
    for (int sig : {SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        ChildRun r = RunChildWith(
            1, {"-i", TemplateOf(1)}, [](const sim::EepromCommand &, sim::Eeprom93 &) {},
            [sig] {
                // Input that never comes and never ends: a pipe whose writer
                // stays open in the child itself.
                int in[2];
                if (pipe(in) != 0 || dup2(in[0], 0) != 0) _exit(4);
                sigset_t held;
                sigemptyset(&held);
                sigaddset(&held, sig);
                sigprocmask(SIG_BLOCK, &held, nullptr);
                raise(sig);
            });
        EXPECT_EQ(r.status, 128 + sig);
        EXPECT_EQ(r.out, Console(2));
        EXPECT_EQ(r.err, "macstamp: interrupted before any word was written\n");
        EXPECT_EQ(r.after, r.before);
    }
}

// A stop during a dump: the read in progress ends and gives the lines back,
// the line of words is closed, and nothing more is read.
TEST(StopDuringDump, LinesAreGivenBackAndNothingMoreIsRead)
{
    for (int adapter : {0, 2}) {
        SCOPED_TRACE(adapter);
        ChildRun r = RunChildWith(adapter, {"-d"}, [](const sim::EepromCommand &c, sim::Eeprom93 &) {
            if (c.kind == Kind::Read && c.address == 11) raise(SIGTERM);
        });
        EXPECT_EQ(r.status, 143);
        EXPECT_EQ(r.err, "macstamp: interrupted during the dump\n");
        // The word being read when the signal came is shown; a read is
        // never cut off.
        std::string want = test::kHeader;
        for (size_t i = 0; i < 12; ++i) want += test::Hex4(r.before[i]) + (i % 8 == 7 ? " \n" : " ");
        EXPECT_EQ(r.out, want + "\n");
        EXPECT_EQ(r.after, r.before);
        EXPECT_FALSE(r.request_bit);
    }
}

}  // namespace
}  // namespace interrupt_test
