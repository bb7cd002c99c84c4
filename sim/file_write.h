// Writing a whole file so that a crash or a kill at any moment leaves either
// the old contents or the new, never a mix, and no stray file beside it.
#pragma once
#include <sys/types.h>

#include <string>

namespace sim {

// Owner, group and permission bits a written file is to carry.
struct FileIdentity {
    uid_t uid;
    gid_t gid;
    mode_t mode;
};

enum class Publish {
    Done,
    Exists,  // replace was false and path already exists; nothing written
    // No new file can stand in for path: the directory takes none (no write
    // permission), or it could not be given id's owner or group. Nothing
    // written; error says why.
    CannotReplace,
    Failed,  // error says why; path untouched
};

// Writes text into a nameless file in path's directory, syncs it, and then
// either renames it over path (replace) or links it in only if path does not
// exist yet. id, when given, is what the new file carries.
Publish publish_file(const std::string &path, const std::string &text, bool replace, const FileIdentity *id,
                     std::string &error);

// Rewrites path where it is: same inode, so owner, group, mode and hard links
// stay. Not atomic against a crash; for files whose identity a replacement
// could not keep.
bool rewrite_in_place(const std::string &path, const std::string &text, std::string &error);

// The directory part of path ("." for a bare name).
std::string directory_of(const std::string &path);

}  // namespace sim
