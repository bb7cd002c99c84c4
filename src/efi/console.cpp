#include "efi/console_text.h"
#include "efi/firmware.h"
#include "efi/streams.h"

namespace {

constexpr CHAR16 kCtrlC = 3;
// How long the console reader sleeps between looks at the keyboard.
constexpr UINTN kKeyPollMicroseconds = 5000;

struct Output {
    int column = 0;
    int console = -1;  // unknown until first written
};
Output outputs[2];

EFI_SIMPLE_TEXT_OUT_PROTOCOL *device(efi::Sink sink)
{
    return sink == efi::Sink::Out ? efi::system_table->ConOut : efi::system_table->StdErr;
}

bool sink_is_console(efi::Sink sink)
{
    Output &o = outputs[static_cast<int>(sink)];
    if (o.console < 0) {
        SHELL_FILE_HANDLE handle = nullptr;
        if (efi::parameters != nullptr)
            handle = sink == efi::Sink::Out ? efi::parameters->StdOut : efi::parameters->StdErr;
        o.console = efi::is_console(handle) ? 1 : 0;
    }
    return o.console == 1;
}

int stdin_console = -1;

bool input_is_console()
{
    if (stdin_console < 0)
        stdin_console = efi::is_console(efi::parameters != nullptr ? efi::parameters->StdIn : nullptr) ? 1 : 0;
    return stdin_console == 1;
}

// One key: 1 and the key; 0 at the end of redirected input, at Ctrl-C, or
// when the device fails.
bool next_key(EFI_INPUT_KEY *key)
{
    EFI_SIMPLE_TEXT_IN_PROTOCOL *in = efi::system_table->ConIn;
    for (;;) {
        if (efi::break_seen()) return false;
        const EFI_STATUS status = in->ReadKeyStroke(in, key);
        if (status == EFI_SUCCESS) {
            if (key->UnicodeChar == kCtrlC) {
                efi::note_break();
                return false;
            }
            return true;
        }
        // A redirected input has no more to come once it says not ready.
        if (status != EFI_NOT_READY || !input_is_console()) return false;
        efi::boot()->Stall(kKeyPollMicroseconds);
    }
}

void echo(const char *text, size_t len)
{
    if (sink_is_console(efi::Sink::Out)) efi::write_text(efi::Sink::Out, text, len);
}

}  // namespace

namespace efi {

bool write_text(Sink sink, const char *text, size_t len)
{
    EFI_SIMPLE_TEXT_OUT_PROTOCOL *out = device(sink);
    if (out == nullptr) return false;
    Output &o = outputs[static_cast<int>(sink)];
    const bool console = sink_is_console(sink);
    constexpr size_t kPiece = 128;
    char16_t wide[kPiece + 1];
    size_t n = 0;
    bool ok = true;
    auto flush = [&]() {
        wide[n] = 0;
        if (n != 0 && EFI_ERROR(out->OutputString(out, reinterpret_cast<CHAR16 *>(wide)))) ok = false;
        n = 0;
    };
    for (size_t i = 0; i < len; ++i) {
        if (n + kMaxCharsPerByte > kPiece) flush();
        n += static_cast<size_t>(console_chars(static_cast<unsigned char>(text[i]), console, &o.column, wide + n));
    }
    flush();
    return ok;
}

size_t read_line(char *line, size_t cap)
{
    const bool interactive = input_is_console();
    size_t n = 0;
    EFI_INPUT_KEY key;
    while (n + 1 < cap) {
        if (!next_key(&key)) return efi::break_seen() ? 0 : n;
        const CHAR16 c = key.UnicodeChar;
        if (c == '\r' || c == '\n') {
            if (interactive) echo("\n", 1);
            line[n++] = '\n';
            return n;
        }
        if (c == '\b' && interactive) {
            if (n > 0) {
                --n;
                echo("\b \b", 3);
            }
            continue;
        }
        // Keys without a character (arrows, function keys).
        if (c == 0) continue;
        const char ch = c < 0x80 ? static_cast<char>(c) : '?';
        if (interactive) echo(&ch, 1);
        line[n++] = ch;
    }
    return n;
}

void wait_key()
{
    EFI_INPUT_KEY key;
    next_key(&key);
}

}  // namespace efi
