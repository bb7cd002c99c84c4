#include "sim/machine_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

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
    std::string text = ss.str();
    size_t byte;
    try {
        doc = json::parse(text);
        return FileRead::Loaded;
    } catch (const json::parse_error &e) {
        byte = e.byte;
    } catch (const json::exception &e) {
        // A number beyond a double ("1e500") is refused after it was read,
        // with no position; say what the parser found.
        std::string what = e.what();
        size_t tag = what.find("] ");
        error = "not valid JSON: " + (tag == std::string::npos ? what : what.substr(tag + 2));
        return FileRead::Failed;
    }
    size_t line = 1, column = 1;
    for (size_t i = 0; i + 1 < byte && i < text.size(); ++i) {
        if (text[i] == '\n') ++line, column = 1;
        else ++column;
    }
    error = "line " + std::to_string(line) + ", column " + std::to_string(column) + ": not valid JSON";
    return FileRead::Failed;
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
            if (row_start) out += pad;
            else out += " ";
            if (plain) out += j[i].dump();
            else emit(j[i], indent + 2, out);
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
    std::string text = format_machine_file(doc);
    std::string tmp = path + ".XXXXXX";
    int fd = mkstemp(tmp.data());
    if (fd < 0) {
        error = std::string("cannot save: ") + std::strerror(errno);
        return false;
    }
    auto fail = [&](bool open_fd) {
        int e = errno;
        if (open_fd) close(fd);
        unlink(tmp.c_str());
        error = std::string("cannot save: ") + std::strerror(e);
        return false;
    };
    // Keep the mode of the file being replaced; a new file gets the usual one.
    struct stat st;
    mode_t mode;
    if (stat(path.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    if (fchmod(fd, mode) != 0) return fail(true);
    for (size_t done = 0; done < text.size();) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail(true);
        done += static_cast<size_t>(n);
    }
    if (fsync(fd) != 0) return fail(true);
    if (close(fd) != 0) return fail(false);
    if (rename(tmp.c_str(), path.c_str()) != 0) return fail(false);
    // The rename itself lasts only once the directory is synced.
    size_t slash = path.find_last_of('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    return true;
}

}  // namespace sim
