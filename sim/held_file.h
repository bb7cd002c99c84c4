// The machine file held for the length of one run. Two runs on one file
// would each save what their own parts hold, and the later save would wipe
// the earlier run's programming; so a run takes an exclusive lock first and
// keeps it until its save is done.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace sim {

class HeldFile {
public:
    static constexpr uint64_t kMaxBytes = 16u << 20;

    // Resolves path through symlinks to the file it names, creates that file
    // with initial_text when it does not exist, refuses what is not a regular
    // file (without opening it) or is larger than kMaxBytes, takes the lock and
    // reads the contents. waiting is called once when another run holds the
    // lock and this one has to wait. nullptr with error set ("cannot read:
    // ...", "not a regular file", ...) on refusal.
    static std::unique_ptr<HeldFile> open(const std::string &path, const std::string &initial_text,
                                          const std::function<void()> &waiting, std::string &error);

    HeldFile(const HeldFile &) = delete;
    HeldFile &operator=(const HeldFile &) = delete;
    ~HeldFile();  // gives up the lock

    const std::string &target() const { return target_; }  // the file itself, where saves go
    const std::string &text() const { return text_; }
    dev_t device() const { return dev_; }
    ino_t inode() const { return ino_; }

private:
    HeldFile(int fd, std::string target, std::string text, dev_t dev, ino_t ino);

    int fd_;
    std::string target_;
    std::string text_;
    dev_t dev_;
    ino_t ino_;
};

// path with every symlink in its last component followed (relative targets
// taken from the link's directory); a dangling link gives the missing file it
// names. False with errno set (ELOOP) when the links go round.
bool resolve_symlinks(const std::string &path, std::string &target);

}  // namespace sim
