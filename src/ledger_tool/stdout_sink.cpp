#include "ledger_tool/stdout_sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ledger_tool {

StdoutSink::StdoutSink() { setp(buffer_, buffer_ + sizeof buffer_); }

bool StdoutSink::WriteAll(const char *data, size_t size)
{
    // After one failure the output is lost anyway: later text is dropped, and
    // the first reason is the one reported.
    if (!failure_.empty()) return false;
    while (size > 0) {
        const ssize_t put = write(STDOUT_FILENO, data, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            failure_ = put < 0 ? std::strerror(errno) : "nothing written";
            return false;
        }
        data += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

bool StdoutSink::Drain()
{
    const bool ok = WriteAll(pbase(), static_cast<size_t>(pptr() - pbase()));
    setp(buffer_, buffer_ + sizeof buffer_);
    return ok;
}

StdoutSink::int_type StdoutSink::overflow(int_type c)
{
    if (!Drain()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

std::streamsize StdoutSink::xsputn(const char *s, std::streamsize n)
{
    if (n <= epptr() - pptr()) {
        std::memcpy(pptr(), s, static_cast<size_t>(n));
        pbump(static_cast<int>(n));
        return n;
    }
    if (!Drain() || !WriteAll(s, static_cast<size_t>(n))) return 0;
    return n;
}

int StdoutSink::sync() { return Drain() ? 0 : -1; }

void HoldStandardDescriptors()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1) continue;
        // Read-only: a closed standard output stays unwritable (EBADF), and
        // the write is reported as failed rather than vanishing into the null device.
        const int held = open("/dev/null", O_RDONLY);
        if (held >= 0 && held != fd) {
            dup2(held, fd);
            close(held);
        }
    }
}

}  // namespace ledger_tool
