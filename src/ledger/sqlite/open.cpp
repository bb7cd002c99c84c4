// Opening the ledger file: the directory and the file are made on first use
// with access for the owner and the bench group only (0750, 0640), since the
// records name boards, stations and the images they held.
#include <fcntl.h>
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

Status CreateFile(const std::string &path)
{
    const auto slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0)
        if (Status dir = MakeDirectories(path.substr(0, slash)); !dir) return dir;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
    if (fd < 0) {
        if (errno == EEXIST) return Ok();
        return SystemError("cannot create " + path);
    }
    fchmod(fd, kFileMode);
    close(fd);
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
    if (mode == OpenMode::Create) {
        if (Status made = CreateFile(path); !made) return made.error();
    } else if (Status readable = CheckReadable(path); !readable) {
        return readable.error();
    }
    if (mode != OpenMode::ReadOnly) {
        Result<std::unique_ptr<sqlite::SqliteExecutor>> db =
            sqlite::SqliteExecutor::Open(path, sqlite::SqliteExecutor::Access::ReadWrite);
        if (!db) return db.error();
        if (Status wal = db.value()->UseWal(); !wal) return wal.error();
        // Migrating takes the write lock, which also proves the file writable.
        if (Status ready = Migrate(**db); !ready) return ready.error();
        return std::unique_ptr<Ledger>(std::make_unique<SqlLedger>(std::move(db.value())));
    }
    bool immutable = false;
    Result<std::unique_ptr<sqlite::SqliteExecutor>> db = sqlite::SqliteExecutor::OpenForReading(path, immutable);
    if (!db) return db.error();
    if (Status ready = CheckSchema(**db); !ready) return ready.error();
    std::string notice;
    if (immutable)
        notice = "read as it lies on disk, since its -shm index cannot be made here; what a station writes"
                 " meanwhile is not seen";
    return std::unique_ptr<Ledger>(std::make_unique<SqlLedger>(std::move(db.value()), notice));
}

}  // namespace ledger
