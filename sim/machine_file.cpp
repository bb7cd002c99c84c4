#include "sim/machine_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "sim/file_write.h"

namespace sim {

using nlohmann::json;

FileRead read_machine_file(const std::string &path, json &doc, std::string &error)
{
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        error = "cannot read: " + std::make_error_code(std::errc::is_a_directory).message();
        return FileRead::Failed;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        int e = errno;
        if (e == ENOENT) return FileRead::Missing;
        error = std::string("cannot read: ") + std::strerror(e);
        return FileRead::Failed;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    if (in.bad()) {
        error = std::string("cannot read: ") + std::strerror(errno);
        return FileRead::Failed;
    }
    return parse_machine_text(ss.str(), doc, error) ? FileRead::Loaded : FileRead::Failed;
}

bool parse_machine_text(const std::string &text, json &doc, std::string &error)
{
    size_t byte;
    try {
        doc = json::parse(text);
        return true;
    } catch (const json::parse_error &e) {
        byte = e.byte;
    } catch (const json::exception &e) {
        // A number beyond a double ("1e500") is refused after it was read,
        // with no position; say what the parser found.
        std::string what = e.what();
        size_t tag = what.find("] ");
        error = "not valid JSON: " + (tag == std::string::npos ? what : what.substr(tag + 2));
        return false;
    }
    size_t line = 1, column = 1;
    for (size_t i = 0; i + 1 < byte && i < text.size(); ++i) {
        if (text[i] == '\n')
            ++line, column = 1;
        else
            ++column;
    }
    error = "line " + std::to_string(line) + ", column " + std::to_string(column) + ": not valid JSON";
    return false;
}

namespace {

bool is_plain(const json &j) { return !j.is_object() && !j.is_array(); }

void emit(const json &j, int indent, std::string &out)
{
    std::string pad(static_cast<size_t>(indent) + 2, ' ');
    if (j.is_object() && !j.empty()) {
        out += "{\n";
        size_t n = 0;
        for (auto it = j.begin(); it != j.end(); ++it) {
            out += pad + json(it.key()).dump() + ": ";
            emit(it.value(), indent + 2, out);
            out += ++n < j.size() ? ",\n" : "\n";
        }
        out += std::string(static_cast<size_t>(indent), ' ') + "}";
    } else if (j.is_array() && !j.empty()) {
        bool plain = true;
        for (const json &e : j) plain = plain && is_plain(e);
        if (plain && j.size() <= 8) {
            out += "[";
            for (size_t i = 0; i < j.size(); ++i) out += (i ? ", " : "") + j[i].dump();
            out += "]";
            return;
        }
        out += "[\n";
        for (size_t i = 0; i < j.size(); ++i) {
            bool row_start = !plain || i % 8 == 0;
            if (row_start)
                out += pad;
            else
                out += " ";
            if (plain)
                out += j[i].dump();
            else
                emit(j[i], indent + 2, out);
            if (i + 1 < j.size()) out += ",";
            if (!plain || i % 8 == 7 || i + 1 == j.size()) out += "\n";
        }
        out += std::string(static_cast<size_t>(indent), ' ') + "]";
    } else {
        out += j.dump();
    }
}

}  // namespace

std::string format_machine_file(const json &doc)
{
    std::string out;
    emit(doc, 0, out);
    out += "\n";
    return out;
}

bool write_machine_file(const std::string &path, const json &doc, std::string &error)
{
    const std::string text = format_machine_file(doc);
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        // Gone since the run began (the lock keeps other runs out, not people).
        return publish_file(path, text, true, nullptr, error) == Publish::Done;
    }
    // A replacement is a new inode: it would drop other hard links, only its
    // creator's owner can be given to it unless running as root, and it needs
    // a directory that takes new files. Failing any of that, the file is
    // written where it is, which keeps what it is.
    if (st.st_nlink > 1) return rewrite_in_place(path, text, error);
    const FileIdentity id{st.st_uid, st.st_gid, static_cast<mode_t>(st.st_mode & 07777)};
    switch (publish_file(path, text, true, &id, error)) {
    case Publish::Done: return true;
    case Publish::CannotReplace: return rewrite_in_place(path, text, error);
    case Publish::Exists:
    case Publish::Failed: break;
    }
    return false;
}

}  // namespace sim
