// The few HTTP/1.1 requests the serve tests make, over a plain socket: the
// server's own HTTP library stays in the one file of the program that serves.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace test {

struct HttpAnswer {
    int status = 0;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;

    std::string Header(const std::string &lower_name) const
    {
        const auto found = headers.find(lower_name);
        return found == headers.end() ? "" : found->second;
    }
};

// method path on the server at url ("http://127.0.0.1:PORT/"), with the
// extra header lines given ("Name: value"); none when the server could not be
// reached or gave no whole answer within 20 s.
std::optional<HttpAnswer> Http(const std::string &url, const std::string &method, const std::string &path,
                               const std::vector<std::string> &headers = {});

inline std::optional<HttpAnswer> Get(const std::string &url, const std::string &path,
                                     const std::vector<std::string> &headers = {})
{
    return Http(url, "GET", path, headers);
}

}  // namespace test
