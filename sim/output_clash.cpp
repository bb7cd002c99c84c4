/*
 * Compares each output, in order, with the kept files and then with the outputs before it, and
 * returns a sentence about the first clash or an empty string.
 */
#include "sim/output_clash.h"

#include <sys/stat.h>

#include <filesystem>

namespace sim {

namespace {

bool same_file(const std::string &a, const std::string &b)
{
    struct stat sa, sb;
    // stat follows symlinks, so a link counts as its target. If either path cannot be examined,
    // the normalized absolute spellings decide.
    if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    std::error_code ec;
    auto full = [&](const std::string &p) { return std::filesystem::absolute(p, ec).lexically_normal(); };
    return full(a) == full(b);
}

}  // namespace

std::string output_clash(const std::vector<NamedFile> &outputs, const std::vector<NamedFile> &kept)
{
    for (size_t i = 0; i < outputs.size(); ++i) {
        const NamedFile &out = outputs[i];
        for (const NamedFile &k : kept)
            if (same_file(out.path, k.path)) return out.what + " " + out.path + " is " + k.what;
        for (size_t j = 0; j < i; ++j)
            if (same_file(out.path, outputs[j].path))
                return out.what + " " + out.path + " is the " + outputs[j].what + " file";
    }
    return {};
}

}  // namespace sim
