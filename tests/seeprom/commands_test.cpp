// Size detection, word reads, the write-completion wait and the EECD
// handshake against the simulated controller and part.
#include <cstdio>

#include "one_controller.h"
#include "seeprom/seeprom.h"

namespace seeprom_test {
namespace {

using sim::EepromCommand;
using Kind = sim::PortAccess::Kind;

// Test contents that depend on the word's index, so a read from a wrong address can be noticed.
// Word 0 is 0x5A5A and word 1 is 0x9E37 ^ 0x5A5A ^ 0x0100 = 0xC56D. The 64-word pattern is the
// start of the 256-word one.
std::vector<uint16_t> Pattern(unsigned words)
{
    std::vector<uint16_t> data(words);
    for (unsigned i = 0; i < words; ++i) data[i] = static_cast<uint16_t>((i * 0x9E37u) ^ 0x5A5Au ^ (i << 8));
    return data;
}

// Compared with the whole of stderr, so the text and its newline must match exactly.
const char kNoGrant[] = "macstamp: the controller did not grant access to the EEPROM\n";

using CommandTest = BenchTest;

// The byte flavour finds the size by probing the part, the EECD flavour by reading a register bit.
// Each case therefore checks the resulting globals first and then the traffic that led to them.
TEST_F(CommandTest, SizeDetection)
{
    struct {
        Flavour flavour;
        unsigned words;
        std::vector<std::string> faults;
        uint16_t size;
        uint8_t type;
    } cases[] = {
        {Flavour::Byte, 64, {}, 64, 0},
        {Flavour::Byte, 256, {}, 256, 1},
        {Flavour::Eecd, 64, {}, 64, 0},
        {Flavour::Eecd, 256, {}, 256, 1},
        // No dummy zero within the 8 probe clocks: taken for a 64-word part.
        {Flavour::Byte, 256, {"absent"}, 64, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(Name(c.flavour)) + " " + std::to_string(c.words) +
                     (c.faults.empty() ? "" : " absent"));
        Load(c.flavour, c.words, c.faults);
        // Start from the other geometry, so both settings must be written.
        ROMSize = c.size == 64 ? 256 : 64;
        EEPROM_Type = c.type == 0 ? 1 : 0;
        machine_->record_accesses = true;
        GetEEPROMSize();
        EXPECT_EQ(ROMSize, c.size);
        EXPECT_EQ(EEPROM_Type, c.type);
        auto cmds = Commands(Eeprom());
        if (c.flavour == Flavour::Eecd) {
            // Only the size bit: no handshake, no bus cycle.
            EXPECT_TRUE(cmds.empty()) << Describe(cmds);
            EXPECT_EQ(Eecd() & EE_REQ, 0u);
            int writes = 0;
            // Counts data port writes alone; selecting EECD through the address port does not add
            // to the sum.
            for (const auto &a : machine_->accesses) writes += a.kind == Kind::Out32 && a.port == kIoData;
            EXPECT_EQ(writes, 2) << "only the two ClearBus writes";
        } else if (c.faults.empty()) {
            // The probe is a READ with DI held high: the part's last word.
            ASSERT_EQ(cmds.size(), 1u) << Describe(cmds);
            EXPECT_EQ(cmds[0].kind, EepromCommand::Kind::Read);
            // With DI high every address bit is a one: six bits give 63 and eight give 255, the
            // last word in either case.
            EXPECT_EQ(cmds[0].address, c.words - 1);
        }
    }
}

// The part holding Pattern, on each flavour and size.
class ReadTest : public EveryPartTest {
protected:
    void SetUp() override { Load(GetParam().flavour, GetParam().words, {}, Pattern(GetParam().words)); }
};

// Reads each word with its own command and compares it with the pattern, then checks that the part
// saw exactly one READ per word and no timing violation.
TEST_P(ReadTest, EveryWordMostSignificantBitFirst)
{
    const auto [f, words] = GetParam();
    const auto data = Pattern(words);
    for (unsigned i = 0; i < words; ++i) {
        uint16_t word = 0;
        if (f == Flavour::Byte) {
            word = InDatab(static_cast<uint8_t>(i));
        } else {
            // The EECD form returns a status and stores the word through the pointer, while the
            // byte form returns the word itself.
            ASSERT_EQ(InDatadw(static_cast<uint8_t>(i), &word), 1);
            // The request must be withdrawn after each single word, not just at the end of the
            // loop.
            ASSERT_EQ(Eecd() & EE_REQ, 0u) << "word " << i;
        }
        ASSERT_EQ(word, data[i]) << "word " << i;
    }
    EXPECT_EQ(Eeprom().timing_violations(), 0u) << Describe(Eeprom().commands());
    auto cmds = Commands(Eeprom());
    ASSERT_EQ(cmds.size(), words);
    for (const auto &c : cmds) ASSERT_EQ(c.kind, EepromCommand::Kind::Read) << Describe(cmds);
}

TEST_P(ReadTest, WholePartInOneSequentialRead)
{
    const auto [f, words] = GetParam();
    // Always 256 words long, filled with a marker, so that a 64-word read which runs on would show
    // in the upper 192.
    std::vector<uint16_t> got(256, 0x5555);
    if (f == Flavour::Byte)
        InImageb(got.data());
    else
        ASSERT_EQ(InImagedw(got.data()), 1);
    EXPECT_EQ(std::vector<uint16_t>(got.begin(), got.begin() + words), Pattern(words));
    // Nothing past the part's size is touched.
    EXPECT_EQ(std::vector<uint16_t>(got.begin() + words, got.end()), std::vector<uint16_t>(256 - words, 0x5555));
    EXPECT_EQ(Eecd() & EE_REQ, 0u);
    EXPECT_EQ(Eeprom().timing_violations(), 0u) << Describe(Eeprom().commands());
    // One instruction: every word after the first is read on.
    auto cmds = Eeprom().commands();
    ASSERT_FALSE(cmds.empty());
    EXPECT_EQ(cmds[0].kind, EepromCommand::Kind::Read);
    EXPECT_EQ(cmds[0].address, 0u);
    // This is the unfiltered command log, so a ready/busy check between the words would fail here
    // too.
    for (size_t i = 1; i < cmds.size(); ++i) EXPECT_EQ(cmds[i].detail, "sequential") << Describe(cmds);
}

INSTANTIATE_TEST_SUITE_P(Parts, ReadTest, ::testing::ValuesIn(EveryPart()), PartName);

TEST_F(CommandTest, SixBitPartIgnoresAddressBits7And6)
{
    auto data = Pattern(64);
    Load(Flavour::Byte, 64, {}, data);
    // All three addresses have 000101 in their low six bits, which is word 5.
    for (uint8_t address : {0x45, 0x85, 0xC5}) EXPECT_EQ(InDatab(address), data[5]) << int(address);
}

// A missing part is not reported as an error. Both flavours deliver 0xFFFF, and the EECD form
// still returns 1 because the controller did grant the request.
TEST_F(CommandTest, AbsentPartReadsAllOnes)
{
    Load(Flavour::Byte, 64, {"absent"}, Pattern(64));
    EXPECT_EQ(InDatab(7), 0xFFFF);

    Load(Flavour::Eecd, 64, {"absent"}, Pattern(64));
    uint16_t word = 0;
    EXPECT_EQ(InDatadw(7, &word), 1);
    EXPECT_EQ(word, 0xFFFF);
}

// WRITE of one word on a fresh part, up to the completion wait. Returns the
// image as the data bits left it.
template <class Image>
Image StartWrite(Image image, uint8_t address, uint16_t data)
{
    // The image type picks the flavour: one byte for the byte register, four bytes for EECD. The
    // same image passes through all three primitives, which keeps CS high from opcode to data and,
    // for EECD, keeps the request bit in each write.
    if constexpr (sizeof(Image) == 1) {
        OutOPCode559(0xA0, &image);
        OutAddress559(address, &image);
        OutData559(data, &image);
    } else {
        OutOPCode544(0xA0, &image);
        OutAddress544(address, &image);
        OutData544(data, &image);
    }
    return image;
}

// Starts a real write, then records only the wait that follows it. The wait first looks for the
// part to go busy and then for it to become ready, and each fault makes one of these two stages
// run out.
TEST_F(CommandTest, WriteCompletionWait)
{
    struct {
        const char *fault;
        uint8_t result;
        const char *out;
        // -1 leaves the count unchecked. A part that never goes busy uses up 2001 reads in the
        // first stage; one that stays busy is seen on the first read and then uses up 2001 in the
        // second.
        int reads;  // of the control register
    } cases[] = {
        {nullptr, 1, "", -1},
        {"never_busy", 0, " Timeout1!", 2001},
        {"stuck_busy", 0, " Timeout2!", 1 + 2001},
    };
    for (Flavour f : {Flavour::Byte, Flavour::Eecd}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(Name(f)) + " " + (c.fault ? c.fault : "healthy"));
            Load(f, 64, c.fault ? std::vector<std::string>{c.fault} : std::vector<std::string>{});
            uint32_t before = 0, after = 0;
            uint8_t result = 0;
            testing::internal::CaptureStdout();
            if (f == Flavour::Byte) {
                // The part starts out write-disabled and would refuse the WRITE without this.
                WEnable();
                uint8_t image = StartWrite<uint8_t>(0, 9, 0x1234);
                before = image;
                machine_->record_accesses = true;
                result = WaitUntilOKb(&image);
                after = image;
            } else {
                uint32_t image = 0;
                // The request has to be granted before the first bus cycle. The image returned
                // here carries the request bit on through StartWrite and the wait.
                ASSERT_EQ(AcquireEECD(&image), 1);
                ClearBus();
                WEnable();
                image = StartWrite<uint32_t>(image, 9, 0x1234);
                before = image;
                machine_->record_accesses = true;
                result = WaitUntilOKdw(&image);
                after = image;
            }
            machine_->record_accesses = false;
            std::fflush(stdout);
            EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
            EXPECT_EQ(result, c.result);

            uint16_t ctrl = f == Flavour::Byte ? kBytePort : kIoData;
            int reads = 0;
            uint32_t last_write = 0;
            for (const auto &a : machine_->accesses) {
                // Skips the pacing writes and the EECD address port, which would otherwise count
                // as the last write.
                if (a.port != ctrl) continue;
                if (a.kind == Kind::In8 || a.kind == Kind::In32)
                    ++reads;
                else
                    last_write = a.value;
            }
            if (c.reads >= 0) {
                EXPECT_EQ(reads, c.reads);
            }
            // On success the word is stored, the line bits are low and the caller's image matches
            // the register. On a timeout the image must stay as it was before the wait.
            if (result) {
                EXPECT_EQ(Eeprom().words()[9], 0x1234);
                EXPECT_EQ(after & (EE_CS | EE_SK | EE_DI), 0u);
                EXPECT_EQ(after, last_write);
            } else {
                // CS left high, the caller's image untouched.
                EXPECT_EQ(after, before);
                // CS may go low and high again during the wait, but the last write must have it
                // set.
                EXPECT_NE(last_write & EE_CS, 0u);
            }
        }
    }
}

// Word reads and image writes end with the request withdrawn, even if it was set before they
// began. The other commands must not touch it, since a caller may be holding a grant around them.
TEST_F(CommandTest, RequestBitAfterEachEecdCommand)
{
    struct {
        const char *name;
        bool req_before;
        // A plain function pointer, so the lambdas below cannot capture anything and declare their
        // own buffers.
        void (*run)();
        bool req_after;
    } cases[] = {
        {"read", false,
         [] {
             uint16_t w;
             (void)InDatadw(1, &w);
         },
         false},
        {"read started with REQ set", true,
         [] {
             uint16_t w;
             (void)InDatadw(1, &w);
         },
         false},
        {"image write", true,
         [] {
             // Room for 256 words covers the larger part, and static storage makes them all zero.
             static uint16_t buf[256];
             WriteDatadw(buf);
         },
         false},
        // Size detection, EWEN and EWDS leave REQ as they find it.
        {"size, REQ set", true, [] { GetEEPROMSize(); }, true},
        {"size, REQ clear", false, [] { GetEEPROMSize(); }, false},
        {"EWEN inside a grant", true, [] { WEnable(); }, true},
        {"EWDS", false, [] { WDisable(); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new machine for each case, so a request bit left set by one cannot reach the next.
        Load(Flavour::Eecd);
        // Sets the request by way of the ports, as if an earlier command had left it on.
        if (c.req_before) {
            machine_->out32(kIoAddr, EECD_REG);
            machine_->out32(kIoData, EE_REQ);
        }
        c.run();
        EXPECT_EQ((Eecd() & EE_REQ) != 0, c.req_after);
        auto cmds = Commands(Eeprom());
        // A command cut off halfway would be logged as malformed, even where the request bit came
        // out right.
        for (const auto &cmd : cmds) EXPECT_NE(cmd.kind, EepromCommand::Kind::Malformed) << Describe(cmds);
    }
}

// The grant comes after 500 reads of EECD, well within the limit of 1000, so the read must succeed
// and still withdraw its request.
TEST_F(CommandTest, SlowGrantIsWaitedFor)
{
    auto data = Pattern(64);
    Load(Flavour::Eecd, 64, {}, data, 500);
    uint16_t word = 0;
    ASSERT_EQ(InDatadw(17, &word), 1);
    EXPECT_EQ(word, data[17]);
    EXPECT_EQ(Eecd() & EE_REQ, 0u);
}

// Without a grant each command must return 0, print the message to stderr only, withdraw its
// request and leave the part alone.
TEST_F(CommandTest, NoGrantEndsTheCommand)
{
    struct {
        const char *name;
        uint8_t (*run)();
    } cases[] = {
        {"read",
         [] {
             uint16_t w = 0x1111;
             uint8_t r = InDatadw(3, &w);
             // Folds two checks into one result: 0 only if the read failed and the caller's word
             // kept its 0x1111. A changed word gives 1 and fails the test.
             return uint8_t(r == 0 && w == 0x1111 ? 0 : 1);
         }},
        {"image write",
         [] {
             static uint16_t buf[256];
             return WriteDatadw(buf);
         }},
        {"image read",
         [] {
             static uint16_t buf[256];
             return InImagedw(buf);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Load(Flavour::Eecd, 64, {"no_grant"}, Pattern(64));
        // Simulated time, so the limit below does not depend on the speed of the host.
        uint64_t start = machine_->now_ns();
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        uint8_t result = c.run();
        std::fflush(stdout);
        std::string err = testing::internal::GetCapturedStderr();
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(result, 0);
        EXPECT_EQ(out, "");
        EXPECT_EQ(err, kNoGrant);
        EXPECT_EQ(Eecd() & EE_REQ, 0u);
        // 1000 polls of 5 units (about 10 us) each, plus the accesses.
        EXPECT_LT(machine_->now_ns() - start, 20'000'000u);
        EXPECT_TRUE(Commands(Eeprom()).empty()) << Describe(Commands(Eeprom()));
        // The image write was given zeros, so any word that got through would differ from the
        // pattern.
        EXPECT_EQ(Eeprom().words(), Pattern(64));
    }
}

}  // namespace
}  // namespace seeprom_test
