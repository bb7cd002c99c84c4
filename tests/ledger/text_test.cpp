// The ledger's text forms: addresses as operators type them, images, digests.
#include <gtest/gtest.h>

#include "ledger/ledger.h"
#include "ledger/text.h"
#include "support/cli.h"

namespace {

TEST(LedgerText, AddressesNormalised)
{
    struct Case {
        const char *in;
        const char *out;  // nullptr: refused
    } cases[] = {
        {"003048a1b2c3", "00:30:48:A1:B2:C3"},
        {"00:30:48:A1:B2:C3", "00:30:48:A1:B2:C3"},
        {"00-30-48-a1-b2-c3", "00:30:48:A1:B2:C3"},
        {"00:30-48:A1:B2:C3", nullptr},
        {"003048A1B2C", nullptr},
        {"003048A1B2C3D", nullptr},
        {"0030.48A1.B2C3", nullptr},
        {"00:30:48:A1:B2:G3", nullptr},
        {"", nullptr},
    };
    for (const Case &c : cases) {
        auto mac = ledger::NormalMac(c.in);
        if (c.out == nullptr)
            EXPECT_FALSE(mac) << c.in;
        else
            EXPECT_EQ(mac.value_or("(refused)"), c.out) << c.in;
    }
}

TEST(LedgerText, AddressOfImageWordsIsLowByteFirst)
{
    const uint16_t words[] = {0x3000, 0xA148, 0xC3B2};
    EXPECT_EQ(ledger::MacOfWords(words), "00:30:48:A1:B2:C3");
}

TEST(LedgerText, ImageTextRoundTrips)
{
    const uint16_t words[] = {0x0000, 0xFFFF, 0x00A5, 0x1234};
    const std::string text = ledger::ImageText(words, 4);
    EXPECT_EQ(text, "0000 FFFF 00A5 1234");
    EXPECT_EQ(ledger::ImageWords(text), (std::vector<uint16_t>{0x0000, 0xFFFF, 0x00A5, 0x1234}));
    EXPECT_FALSE(ledger::ImageWords("0000 FFF"));
    EXPECT_FALSE(ledger::ImageWords("0000  FFFF"));
    EXPECT_FALSE(ledger::ImageWords("00G0"));
}

TEST(LedgerText, Sha256OfKnownInputs)
{
    const std::string abc = test::write_file(test::temp_dir() + "/abc.eep", "abc");
    EXPECT_EQ(ledger::FileSha256(abc), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Two blocks of padding: 56 bytes leave no room for the length in the first.
    const std::string two = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    const std::string path = test::write_file(test::temp_dir() + "/t.eep", two);
    EXPECT_EQ(ledger::FileSha256(path), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_FALSE(ledger::FileSha256(test::temp_dir() + "/missing.eep"));
}

// The forms every build hides, with or without the PostgreSQL client.
TEST(LedgerText, PasswordsNeverShown)
{
    EXPECT_EQ(ledger::Redacted("postgresql://bench:s3cret@db.line/ledger"), "postgresql://bench:***@db.line/ledger");
    EXPECT_EQ(ledger::Redacted("postgresql://db.line/ledger?user=bench&password=s3cret&sslmode=require"),
              "postgresql://db.line/ledger?user=bench&password=***&sslmode=require");
    EXPECT_EQ(ledger::Redacted("postgresql://bench@db.line:5432/ledger"), "postgresql://bench@db.line:5432/ledger");
    EXPECT_EQ(ledger::Redacted("sqlite:/var/lib/macstamp/a:b@c.db"), "sqlite:/var/lib/macstamp/a:b@c.db");
    EXPECT_EQ(ledger::Redacted("postgresql:///ledger?%70assword=s3cret"), "postgresql:///ledger?%70assword=***");
    EXPECT_EQ(ledger::Redacted("host=db.line sslpassword=s3cret"), "host=db.line sslpassword=***");
}

TEST(LedgerText, PeriodBoundsAreRealDatesAndTimes)
{
    // Seconds since 1970 worked out from the calendar, not by the code under test.
    struct Case {
        const char *text;
        std::time_t at;  // -1: refused
        bool whole_day;
    } cases[] = {
        {"2026-12-16", 1797379200, true},    {"2026-12-16T08:00:00Z", 1797408000, false},
        {"2028-02-29", 1835395200, true},    {"2026-12-31T23:59:59Z", 1798761599, false},
        {"2026-19-99T99:99:99Z", -1, false}, {"2026-12-16T24:00:00Z", -1, false},
        {"2026-12-16T23:59:60Z", -1, false}, {"2026-12-16T08:60:00Z", -1, false},
        {"2026-02-29", -1, false},           {"2026-04-31", -1, false},
        {"2026-00-10", -1, false},           {"2026-12-00", -1, false},
        {"16.12.2026", -1, false},           {"2026-1-16", -1, false},
        {"2026-12-16 08:00:00", -1, false},  {"2026-12-16T08:00:00", -1, false},
        {" 2026-12-16", -1, false},          {"2026-12-16'; DROP TABLE records; --", -1, false},
    };
    for (const Case &c : cases) {
        const auto parsed = ledger::ParseUtcDateOrTime(c.text);
        if (c.at < 0) {
            EXPECT_FALSE(parsed) << c.text;
            continue;
        }
        ASSERT_TRUE(parsed) << c.text;
        EXPECT_EQ(parsed->at, c.at) << c.text;
        EXPECT_EQ(parsed->whole_day, c.whole_day) << c.text;
    }
}

}  // namespace
