// --save: the part's contents as an EEP file, the template -i takes back.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "image/image.h"
#include "run/console.h"
#include "run/survey.h"
#include "run/run.h"
#include "seeprom/seeprom.h"

namespace {

constexpr int kWordsPerLine = 8;

// The words as -i reads them: "%04X", eight to a line.
bool WriteEepText(int fd, const uint16_t *words)
{
    char text[kImageWords * 5 + 1];
    int n = 0;
    for (int i = 0; i < ROMSize; ++i)
        n += std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "%04X%c", words[i],
                           i % kWordsPerLine == kWordsPerLine - 1 ? '\n' : ' ');
    for (int done = 0; done < n;) {
        const ssize_t w = write(fd, text + done, static_cast<size_t>(n - done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        done += static_cast<int>(w);
    }
    return fsync(fd) == 0;
}

}  // namespace

int SaveImage(const char *FileName)
{
    // Created here or not at all: an earlier backup under the same name is
    // never overwritten.
    const int fd = open(FileName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        Complain("cannot create %s: %s", FileName, std::strerror(errno));
        return kExitFailed;
    }
    uint16_t words[kImageWords] = {};
    const bool read = ReadWholeEeprom(words) != 0;
    const int err = read && !WriteEepText(fd, words) ? errno : 0;
    const bool closed = close(fd) == 0;
    if (read && err == 0 && closed) return kExitOk;
    // Half a file would pass for a template later.
    unlink(FileName);
    if (read) Complain("cannot write %s: %s; nothing saved", FileName, std::strerror(err != 0 ? err : EIO));
    return kExitFailed;
}
