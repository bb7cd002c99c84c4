// The argument vector a program's main() receives, built from texts: the
// program name, the arguments, and the null pointer that ends the vector.
// It owns its texts, so the pointers stay good for as long as it lives.
#pragma once
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

namespace test {

class Argv {
public:
    Argv(std::string program, const std::vector<std::string> &args)
    {
        texts_.reserve(args.size() + 1);
        texts_.push_back(std::move(program));
        texts_.insert(texts_.end(), args.begin(), args.end());
        for (std::string &t : texts_) pointers_.push_back(t.data());
        pointers_.push_back(nullptr);
    }
    Argv(const Argv &) = delete;
    Argv &operator=(const Argv &) = delete;

    int argc() const { return static_cast<int>(texts_.size()); }
    // The texts as they are now, program name first.
    const std::vector<std::string> &texts() const { return texts_; }
    char **argv() { return pointers_.data(); }

private:
    std::vector<std::string> texts_;
    std::vector<char *> pointers_;
};

// In a child process just forked: becomes the program at path with these
// arguments; ends with status 127 when it cannot.
[[noreturn]] inline void ExecProgram(const std::string &path, const std::vector<std::string> &args)
{
    Argv argv(path, args);
    execv(path.c_str(), argv.argv());
    _exit(127);
}

}  // namespace test
