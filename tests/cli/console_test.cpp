// The console redirect that in-process runs, benchmarks and fuzz targets
// share: the run reads the given input, never a terminal, and every
// descriptor and stream it replaced is as it was afterwards, so the test
// binary's own output still reaches its reader.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/console.h"

namespace {

struct Seen {
    int status;
    dev_t dev;
    ino_t ino;
    bool operator==(const Seen &o) const { return status == o.status && dev == o.dev && ino == o.ino; }
};

Seen Descriptor(int fd)
{
    struct stat st {};
    const int status = fstat(fd, &st);
    return {status, st.st_dev, st.st_ino};
}

std::string Line()
{
    char buf[64] = {};
    return std::fgets(buf, sizeof buf, stdin) != nullptr ? buf : "";
}

TEST(Console, RunReadsTheInputAndEverythingIsPutBack)
{
    for (test::Output output : {test::Output::Keep, test::Output::Discard}) {
        SCOPED_TRACE(output == test::Output::Keep ? "keep" : "discard");
        const Seen fd0 = Descriptor(0), fd1 = Descriptor(1), fd2 = Descriptor(2);
        FILE *const in = stdin, *const out = stdout, *const err = stderr;
        {
            test::Console console("003048A1B2C3\n", output);
            ASSERT_TRUE(console.ok());
            EXPECT_FALSE(isatty(STDIN_FILENO));
            EXPECT_EQ(Line(), "003048A1B2C3\n");
            EXPECT_EQ(Line(), "");
            console.rewind();
            EXPECT_EQ(Line(), "003048A1B2C3\n");
            EXPECT_EQ(stdout != out, output == test::Output::Discard);
        }
        EXPECT_EQ(stdin, in);
        EXPECT_EQ(stdout, out);
        EXPECT_EQ(stderr, err);
        EXPECT_TRUE(Descriptor(0) == fd0);
        EXPECT_TRUE(Descriptor(1) == fd1);
        EXPECT_TRUE(Descriptor(2) == fd2);
    }
}

}  // namespace
