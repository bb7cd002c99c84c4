// The stdio calls of the core over the console and the file system. Only
// what the core uses: the console streams, and files opened for reading.
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "efi/firmware.h"
#include "efi/streams.h"
#include "stb/stb_sprintf.h"

namespace {

enum class Kind : unsigned char { Closed, Out, Err, In, File };

constexpr int kStreams = 8;
constexpr size_t kBuffer = 512;

struct Stream {
    Kind kind;
    bool error;
    bool end;
    int pushback;  // -1: none
    int fd;
    size_t len;  // bytes in buffer (output: waiting; input: held)
    size_t pos;  // input: next byte of buffer
    char buffer[kBuffer];
};

FILE files[kStreams];
Stream streams[kStreams] = {
    {Kind::Out, false, false, -1, 1, 0, 0, {}},
    {Kind::Err, false, false, -1, 2, 0, 0, {}},
    {Kind::In, false, false, -1, 0, 0, 0, {}},
};

Stream *state(FILE *f)
{
    const long i = f - files;
    return i >= 0 && i < kStreams && streams[i].kind != Kind::Closed ? &streams[i] : nullptr;
}

bool flush(Stream &s)
{
    if (s.kind != Kind::Out || s.len == 0) return !s.error;
    if (!efi::write_text(efi::Sink::Out, s.buffer, s.len)) s.error = true;
    s.len = 0;
    return !s.error;
}

size_t write(Stream &s, const char *data, size_t len)
{
    if (s.kind == Kind::Err) {
        if (!efi::write_text(efi::Sink::Err, data, len)) s.error = true;
        return s.error ? 0 : len;
    }
    if (s.kind != Kind::Out) {
        s.error = true;
        errno = EBADF;
        return 0;
    }
    // Line by line, so a prompt or a line of the dump shows at once.
    for (size_t i = 0; i < len; ++i) {
        s.buffer[s.len++] = data[i];
        if (data[i] == '\n' || s.len == kBuffer) flush(s);
    }
    return s.error ? 0 : len;
}

// Refills an input stream: a console line, or the next block of a file.
bool refill(Stream &s)
{
    s.pos = 0;
    s.len = 0;
    if (s.kind == Kind::In) {
        flush(streams[0]);
        s.len = efi::read_line(s.buffer, kBuffer);
    } else if (s.kind == Kind::File) {
        const long got = efi::read_file(s.fd, s.buffer, kBuffer);
        if (got < 0) s.error = true;
        s.len = got > 0 ? static_cast<size_t>(got) : 0;
    }
    if (s.len == 0) s.end = true;
    return s.len != 0;
}

int vformat(FILE *f, const char *format, va_list args)
{
    Stream *s = state(f);
    if (s == nullptr) return -1;
    char text[1024];
    va_list copy;
    va_copy(copy, args);
    const int len = stbsp_vsnprintf(text, sizeof text, format, copy);
    va_end(copy);
    if (len < 0) return -1;
    // Longer than any line of this tool: written in one piece all the same.
    if (static_cast<size_t>(len) >= sizeof text) {
        char *big = nullptr;
        if (efi::boot()->AllocatePool(EfiLoaderData, static_cast<UINTN>(len) + 1, reinterpret_cast<void **>(&big)) !=
            EFI_SUCCESS)
            return -1;
        stbsp_vsnprintf(big, len + 1, format, args);
        const size_t done = write(*s, big, static_cast<size_t>(len));
        efi::boot()->FreePool(big);
        return done == static_cast<size_t>(len) ? len : -1;
    }
    return write(*s, text, static_cast<size_t>(len)) == static_cast<size_t>(len) ? len : -1;
}

}  // namespace

extern "C" {

FILE *stdout = &files[0];
FILE *stderr = &files[1];
FILE *stdin = &files[2];

int vfprintf(FILE *f, const char *format, va_list args) { return vformat(f, format, args); }

int fprintf(FILE *f, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = vformat(f, format, args);
    va_end(args);
    return n;
}

int vprintf(const char *format, va_list args) { return vformat(stdout, format, args); }

int printf(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = vformat(stdout, format, args);
    va_end(args);
    return n;
}

int vsnprintf(char *buffer, size_t size, const char *format, va_list args)
{
    return stbsp_vsnprintf(buffer, static_cast<int>(size), format, args);
}

int snprintf(char *buffer, size_t size, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = stbsp_vsnprintf(buffer, static_cast<int>(size), format, args);
    va_end(args);
    return n;
}

size_t fwrite(const void *data, size_t size, size_t count, FILE *f)
{
    Stream *s = state(f);
    if (s == nullptr || size == 0) return 0;
    return write(*s, static_cast<const char *>(data), size * count) / size;
}

int fputs(const char *text, FILE *f)
{
    Stream *s = state(f);
    const size_t len = std::strlen(text);
    return s != nullptr && write(*s, text, len) == len ? 0 : EOF;
}

int puts(const char *text) { return fputs(text, stdout) == 0 && fputs("\n", stdout) == 0 ? 0 : EOF; }

int fputc(int c, FILE *f)
{
    Stream *s = state(f);
    const char ch = static_cast<char>(c);
    return s != nullptr && write(*s, &ch, 1) == 1 ? static_cast<unsigned char>(ch) : EOF;
}

int putc(int c, FILE *f) { return fputc(c, f); }

int putchar(int c) { return fputc(c, stdout); }

int fflush(FILE *f)
{
    if (f == nullptr) return flush(streams[0]) ? 0 : EOF;
    Stream *s = state(f);
    if (s == nullptr) return EOF;
    return flush(*s) ? 0 : EOF;
}

int ferror(FILE *f)
{
    Stream *s = state(f);
    return s != nullptr && s->error ? 1 : 0;
}

int feof(FILE *f)
{
    Stream *s = state(f);
    return s != nullptr && s->end ? 1 : 0;
}

void clearerr(FILE *f)
{
    Stream *s = state(f);
    if (s == nullptr) return;
    s->error = false;
    s->end = false;
}

int fgetc(FILE *f)
{
    Stream *s = state(f);
    if (s == nullptr || (s->kind != Kind::In && s->kind != Kind::File)) return EOF;
    if (s->pushback >= 0) {
        const int c = s->pushback;
        s->pushback = -1;
        return c;
    }
    if (s->pos >= s->len && !refill(*s)) return EOF;
    return static_cast<unsigned char>(s->buffer[s->pos++]);
}

int getc(FILE *f) { return fgetc(f); }

int getchar() { return fgetc(stdin); }

int ungetc(int c, FILE *f)
{
    Stream *s = state(f);
    if (s == nullptr || c == EOF || s->pushback >= 0) return EOF;
    s->pushback = static_cast<unsigned char>(c);
    s->end = false;
    return s->pushback;
}

FILE *fdopen(int fd, const char *mode)
{
    if (mode[0] != 'r' || std::strchr(mode, '+') != nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    for (int i = 3; i < kStreams; ++i) {
        if (streams[i].kind != Kind::Closed) continue;
        streams[i] = {Kind::File, false, false, -1, fd, 0, 0, {}};
        return &files[i];
    }
    errno = EMFILE;
    return nullptr;
}

int fclose(FILE *f)
{
    Stream *s = state(f);
    if (s == nullptr) return EOF;
    int result = flush(*s) ? 0 : EOF;
    if (s->kind == Kind::File) {
        if (close(s->fd) != 0) result = EOF;
        s->kind = Kind::Closed;
    }
    return result;
}

}  // extern "C"

namespace efi {
void flush_all() { flush(streams[0]); }
}  // namespace efi
