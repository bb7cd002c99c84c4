// Standard output with every write checked: a full disk, a closed descriptor
// or a reader gone away is remembered with its reason, so the tool never says
// nothing while its report or backup file was lost.
#pragma once
#include <streambuf>
#include <string>

namespace ledger_tool {

class StdoutSink : public std::streambuf {
public:
    StdoutSink();
    StdoutSink(const StdoutSink &) = delete;
    StdoutSink &operator=(const StdoutSink &) = delete;

    // Writes what is buffered; true when everything written so far reached
    // the descriptor.
    bool Drain();
    // Why the first write failed (strerror); empty while none has.
    const std::string &Failure() const { return failure_; }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char *s, std::streamsize n) override;
    int sync() override;

private:
    bool WriteAll(const char *data, size_t size);

    char buffer_[64 * 1024];
    std::string failure_;
};

// Descriptors 0 to 2 held open (on /dev/null where closed), so nothing the
// tool opens later, a ledger file or a server socket, becomes its output.
void HoldStandardDescriptors();

}  // namespace ledger_tool
