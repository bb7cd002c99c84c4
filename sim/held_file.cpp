#include "sim/held_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "sim/file_write.h"

namespace sim {

namespace {

constexpr int kMaxLinks = 40;  // as the kernel allows in one lookup

std::string failure(const char *what, int e) { return std::string(what) + ": " + std::strerror(e); }

// A path names something other than a file to keep words in: reading a FIFO
// blocks until a writer comes, a device may never end or act on the open.
bool usable(const struct stat &st, std::string &error)
{
    if (S_ISDIR(st.st_mode)) {
        error = failure("cannot read", EISDIR);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "not a regular file";
        return false;
    }
    if (static_cast<uint64_t>(st.st_size) > HeldFile::kMaxBytes) {
        error = "larger than 16 MiB";
        return false;
    }
    return true;
}

bool read_all(int fd, std::string &text, std::string &error)
{
    text.clear();
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = failure("cannot read", errno);
            return false;
        }
        if (n == 0) return true;
        text.append(buf, static_cast<size_t>(n));
        if (text.size() > HeldFile::kMaxBytes) {
            error = "larger than 16 MiB";
            return false;
        }
    }
}

// flock, waiting as long as another run holds it (a stop signal ends the
// process as it waits: nothing is done yet).
bool lock(int fd, const std::function<void()> &waiting, bool &said, std::string &error)
{
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK) {
        error = failure("cannot lock", errno);
        return false;
    }
    if (!said && waiting != nullptr) waiting();
    said = true;
    while (flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            error = failure("cannot lock", errno);
            return false;
        }
    }
    return true;
}

}  // namespace

bool resolve_symlinks(const std::string &path, std::string &target)
{
    target = path;
    for (int hops = 0;; ++hops) {
        struct stat st;
        if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        if (hops == kMaxLinks) {
            errno = ELOOP;
            return false;
        }
        std::string to(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        ssize_t n = readlink(target.c_str(), to.data(), to.size());
        if (n < 0) return false;
        to.resize(static_cast<size_t>(n));
        if (to.empty() || to[0] != '/') {
            std::string dir = directory_of(target);
            to = (dir == "/" ? "" : dir) + "/" + to;
        }
        target = to;
    }
}

std::unique_ptr<HeldFile> HeldFile::open(const std::string &path, const std::string &initial_text,
                                         const std::function<void()> &waiting, std::string &error)
{
    error.clear();
    bool said = false;
    for (;;) {
        std::string target;
        if (!resolve_symlinks(path, target)) {
            error = failure("cannot read", errno);
            return nullptr;
        }
        struct stat st;
        if (stat(target.c_str(), &st) != 0) {
            if (errno != ENOENT) {
                error = failure("cannot read", errno);
                return nullptr;
            }
            // Created whole or not at all; when another run got there first,
            // its file is the one to use.
            Publish made = publish_file(target, initial_text, false, nullptr, error);
            if (made != Publish::Done && made != Publish::Exists) return nullptr;
            continue;
        }
        if (!usable(st, error)) return nullptr;
        int fd = ::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT || errno == ELOOP) continue;  // replaced since the look
            error = failure("cannot read", errno);
            return nullptr;
        }
        std::unique_ptr<HeldFile> held(new HeldFile(fd, target, "", st.st_dev, st.st_ino));
        struct stat opened;
        if (fstat(fd, &opened) != 0 || !usable(opened, error)) {
            if (error.empty()) error = failure("cannot read", errno);
            return nullptr;
        }
        if (!lock(fd, waiting, said, error)) return nullptr;
        // The run before may have saved a new file under the name while this
        // one waited on the old; the lock counts only on the file now there.
        struct stat now;
        if (stat(target.c_str(), &now) != 0 || now.st_dev != opened.st_dev || now.st_ino != opened.st_ino) continue;
        if (fstat(fd, &now) != 0 || !usable(now, error) || !read_all(fd, held->text_, error)) {
            if (error.empty()) error = failure("cannot read", errno);
            return nullptr;
        }
        held->dev_ = opened.st_dev;
        held->ino_ = opened.st_ino;
        return held;
    }
}

HeldFile::HeldFile(int fd, std::string target, std::string text, dev_t dev, ino_t ino)
    : fd_(fd), target_(std::move(target)), text_(std::move(text)), dev_(dev), ino_(ino)
{}

HeldFile::~HeldFile() { close(fd_); }

}  // namespace sim
