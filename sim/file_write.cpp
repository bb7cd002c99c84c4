#include "sim/file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace sim {

namespace {

// An open descriptor, closed when it goes.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd() { reset(); }
    int get() const { return fd_; }
    void reset(int fd = -1)
    {
        if (fd_ >= 0) close(fd_);
        fd_ = fd;
    }
    // close() reports write-back errors some file systems only find then.
    bool close_checked()
    {
        int fd = fd_;
        fd_ = -1;
        return close(fd) == 0;
    }

private:
    int fd_;
};

std::string why(const char *what) { return std::string(what) + ": " + std::strerror(errno); }

bool write_all(int fd, const std::string &text)
{
    for (size_t done = 0; done < text.size();) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// A rename or link lasts only once the directory is synced.
void sync_directory(const std::string &dir)
{
    Fd d(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d.get() >= 0) fsync(d.get());
}

// A file being written before it gets its name: nameless where the file
// system allows (nothing to clean up after a kill), else a temporary name
// that is removed unless it is published.
class PendingFile {
public:
    explicit PendingFile(const std::string &dir) : dir_(dir)
    {
        fd_.reset(open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
        if (fd_.get() >= 0) return;
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return;
        temp_ = (dir == "/" ? "" : dir) + "/.macstamp-XXXXXX";
        fd_.reset(mkostemp(temp_.data(), O_CLOEXEC));
        if (fd_.get() < 0) temp_.clear();
    }
    PendingFile(const PendingFile &) = delete;
    PendingFile &operator=(const PendingFile &) = delete;
    ~PendingFile()
    {
        if (!temp_.empty()) unlink(temp_.c_str());
    }

    int fd() const { return fd_.get(); }

    // Gives the file its name: renamed over path, or linked in when path is free.
    bool publish(const std::string &path, bool replace)
    {
        if (temp_.empty()) {
            // A nameless file can only be linked; a replacement goes in under
            // a temporary name first, for the moment of the rename.
            std::string proc = "/proc/self/fd/" + std::to_string(fd_.get());
            std::string name = replace ? temp_name() : path;
            if (linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) return false;
            if (!replace) return true;
            temp_ = name;
        }
        if (!replace) return link_or_move_in(path);
        if (rename(temp_.c_str(), path.c_str()) != 0) return false;
        temp_.clear();  // the name is path's now
        return true;
    }

private:
    // Puts the file in under path only if path is free: a link where the file
    // system has them (the temporary name goes with the destructor), else a
    // rename that refuses to replace. FAT has no links; the kernel checks and
    // renames under the directory's lock, so a file another run created in
    // the meantime stays as it is.
    bool link_or_move_in(const std::string &path)
    {
        if (link(temp_.c_str(), path.c_str()) == 0) return true;
        if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return false;
        const int link_error = errno;
        if (renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
            temp_.clear();
            return true;
        }
        if (errno == EINVAL) errno = link_error;  // a file system with neither way
        return false;
    }

    std::string temp_name() const
    {
        return (dir_ == "/" ? "" : dir_) + "/.macstamp-" + std::to_string(getpid()) + "-" + std::to_string(fd_.get());
    }

    std::string dir_;
    Fd fd_;
    std::string temp_;  // the temporary name while it has one
};

}  // namespace

std::string directory_of(const std::string &path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

Publish publish_file(const std::string &path, const std::string &text, bool replace, const FileIdentity *id,
                     std::string &error)
{
    const std::string dir = directory_of(path);
    PendingFile file(dir);
    if (file.fd() < 0) {
        bool refused = errno == EACCES || errno == EPERM;
        error = why(replace ? "cannot save" : "cannot create");
        return refused ? Publish::CannotReplace : Publish::Failed;
    }
    if (id != nullptr) {
        struct stat own;
        if (fstat(file.fd(), &own) != 0) {
            error = why("cannot create");
            return Publish::Failed;
        }
        if ((own.st_uid != id->uid || own.st_gid != id->gid) && fchown(file.fd(), id->uid, id->gid) != 0) {
            error = why("cannot save");
            return Publish::CannotReplace;
        }
    }
    mode_t mode;
    if (id != nullptr) {
        mode = id->mode;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    // Synced before it is named, so the name never stands for a file still
    // being written; a nameless file stays open until it is linked.
    if (fchmod(file.fd(), mode) != 0 || !write_all(file.fd(), text) || fsync(file.fd()) != 0) {
        error = why("cannot save");
        return Publish::Failed;
    }
    if (!file.publish(path, replace)) {
        if (!replace && errno == EEXIST) return Publish::Exists;
        error = why(replace ? "cannot save" : "cannot create");
        return Publish::Failed;
    }
    sync_directory(dir);
    return Publish::Done;
}

bool rewrite_in_place(const std::string &path, const std::string &text, std::string &error)
{
    Fd fd(open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0 || !write_all(fd.get(), text) || ftruncate(fd.get(), static_cast<off_t>(text.size())) != 0 ||
        fsync(fd.get()) != 0 || !fd.close_checked()) {
        error = why("cannot save");
        return false;
    }
    return true;
}

}  // namespace sim
