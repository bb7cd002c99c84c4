// Opening the ledger file. macstamp-ledger init makes the directory and the
// file with access for the owner and the bench group only (0750, 0640), since
// the records name boards, stations and the images they held.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "ledger/backends.h"
#include "ledger/schema.h"
#include "ledger/sql_ledger.h"
#include "ledger/sqlite/connection.h"

namespace ledger {

namespace {

constexpr mode_t kDirMode = 0750;
constexpr mode_t kFileMode = 0640;

Error SystemError(const std::string &what) { return Error{what + ": " + std::strerror(errno)}; }

// Every missing directory on the way, each made 0750.
Status MakeDirectories(const std::string &dir)
{
    if (dir.empty()) return Ok();
    struct stat st;
    if (stat(dir.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) return Error{dir + " is not a directory"};
        return Ok();
    }
    if (errno != ENOENT) return SystemError(dir);
    const auto slash = dir.find_last_of('/');
    if (slash != std::string::npos && slash > 0)
        if (Status parent = MakeDirectories(dir.substr(0, slash)); !parent) return parent;
    if (mkdir(dir.c_str(), kDirMode) != 0 && errno != EEXIST) return SystemError("cannot create " + dir);
    // The umask must not take the group's access away.
    chmod(dir.c_str(), kDirMode);
    return Ok();
}

// A file made for the new ledger next to its place, removed unless it was
// put there.
class NewFile {
public:
    explicit NewFile(const std::string &path) : path_(path + ".init-XXXXXX")
    {
        const int fd = mkstemp(path_.data());
        if (fd < 0) {
            error_ = errno;
            path_.clear();
            return;
        }
        fchmod(fd, kFileMode);  // mkstemp makes it 0600
        close(fd);
    }
    ~NewFile()
    {
        if (path_.empty()) return;
        unlink(path_.c_str());
        unlink((path_ + "-journal").c_str());
    }
    NewFile(const NewFile &) = delete;
    NewFile &operator=(const NewFile &) = delete;

    const std::string &path() const { return path_; }
    int error() const { return error_; }

private:
    std::string path_;
    int error_ = 0;
};

// Puts the finished file at path unless a file is there already: a hard link
// where the file system has them, else a rename that will not replace.
// False with errno EEXIST when another file got there first.
bool PlaceNew(const std::string &made, const std::string &path)
{
    if (link(made.c_str(), path.c_str()) == 0) return true;
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return false;
    return renameat2(AT_FDCWD, made.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0;
}

// A ledger is only ever seen whole at its path: its tables are made in a file
// beside it, which then takes the path. Two stations making the same ledger
// at once get one of the two files, both whole; a file already there is left
// as it is and must be a ledger itself.
Status CreateLedgerFile(const std::string &path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) == 0) return Ok();
    // Not a directory on the way: said as such below.
    if (errno != ENOENT && errno != ENOTDIR) return SystemError(path);
    const auto slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0)
        if (Status dir = MakeDirectories(path.substr(0, slash)); !dir) return dir;
    NewFile made(path);
    if (made.path().empty()) {
        errno = made.error();
        return SystemError("cannot create " + path);
    }
    {
        Result<std::unique_ptr<sqlite::SqliteExecutor>> db =
            sqlite::SqliteExecutor::Open(made.path(), sqlite::SqliteExecutor::Access::ReadWrite);
        if (!db) return db.error();
        if (Status ready = Migrate(**db); !ready) return ready.error();
    }
    if (!PlaceNew(made.path(), path) && errno != EEXIST) return SystemError("cannot create " + path);
    return Ok();
}

// The file is there and this user may read it: said with the system's own
// reason ("Permission denied"), which SQLite would only give as "unable to
// open database file".
Status CheckReadable(const std::string &path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return SystemError(path);
    close(fd);
    return Ok();
}

}  // namespace

Result<std::unique_ptr<Ledger>> OpenSqliteLedger(const std::string &path, OpenMode mode)
{
    if (mode == OpenMode::Create)
        if (Status made = CreateLedgerFile(path); !made) return made.error();
    if (access(path.c_str(), F_OK) != 0) {
        if (errno == ENOENT) return Error{path + " does not exist", kNoLedger};
        return SystemError(path);
    }
    if (Status readable = CheckReadable(path); !readable) return readable.error();
    const bool read_only = mode == OpenMode::ReadOnly;
    bool immutable = false;
    Result<std::unique_ptr<sqlite::SqliteExecutor>> db =
        read_only ? sqlite::SqliteExecutor::OpenForReading(path, immutable)
                  : sqlite::SqliteExecutor::Open(path, sqlite::SqliteExecutor::Access::ReadWrite);
    if (!db) return db.error();
    // An empty file or another program's database is never taken over, nor
    // even switched to WAL.
    if (Status present = CheckPresent(**db); !present) {
        if (present.error().state == kNoLedger) return Error{path + " is not a macstamp ledger"};
        return present.error();
    }
    if (!read_only) {
        if (Status wal = db.value()->UseWal(); !wal) return wal.error();
        // Migrating takes the write lock, which also proves the file writable.
        if (Status ready = Migrate(**db); !ready) return ready.error();
        return std::unique_ptr<Ledger>(std::make_unique<SqlLedger>(std::move(db.value())));
    }
    if (Status ready = CheckSchema(**db); !ready) return ready.error();
    std::string notice;
    if (immutable)
        notice = "read as it lies on disk, since its -shm index cannot be made here; what a station writes"
                 " meanwhile is not seen";
    return std::unique_ptr<Ledger>(std::make_unique<SqlLedger>(std::move(db.value()), notice));
}

}  // namespace ledger
