#include "http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace test {

namespace {

// A socket, closed when it goes.
class Socket {
public:
    Socket() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
    ~Socket()
    {
        if (fd_ >= 0) close(fd_);
    }
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::optional<HttpAnswer> Parse(const std::string &raw)
{
    const size_t head_end = raw.find("\r\n\r\n");
    if (raw.compare(0, 9, "HTTP/1.1 ") != 0 || head_end == std::string::npos) return std::nullopt;
    HttpAnswer answer;
    answer.status = std::atoi(raw.c_str() + 9);
    for (size_t line = raw.find("\r\n") + 2; line < head_end;) {
        const size_t end = raw.find("\r\n", line);
        const std::string header = raw.substr(line, end - line);
        const size_t colon = header.find(':');
        if (colon != std::string::npos)
            answer.headers[Lower(header.substr(0, colon))] = header.substr(header.find_first_not_of(' ', colon + 1));
        line = end + 2;
    }
    answer.body = raw.substr(head_end + 4);
    return answer;
}

}  // namespace

std::optional<HttpAnswer> Http(const std::string &url, const std::string &method, const std::string &path,
                               const std::vector<std::string> &headers)
{
    // http://127.0.0.1:PORT/
    const size_t host = url.find("//") + 2, colon = url.find(':', host);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(std::atoi(url.c_str() + colon + 1)));
    if (inet_pton(AF_INET, url.substr(host, colon - host).c_str(), &to.sin_addr) != 1) return std::nullopt;
    Socket s;
    const timeval wait{20, 0};
    setsockopt(s.fd(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    setsockopt(s.fd(), SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    if (connect(s.fd(), reinterpret_cast<const sockaddr *>(&to), sizeof to) != 0) return std::nullopt;
    std::string request = method + " " + path + " HTTP/1.1\r\nHost: " + url.substr(host, url.find('/', host) - host) +
                          "\r\nConnection: close\r\nContent-Length: 0\r\n";
    for (const std::string &h : headers) request += h + "\r\n";
    request += "\r\n";
    for (size_t sent = 0; sent < request.size();) {
        const ssize_t n = send(s.fd(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return std::nullopt;
        sent += static_cast<size_t>(n);
    }
    std::string raw;
    char buffer[16384];
    for (ssize_t n; (n = recv(s.fd(), buffer, sizeof buffer, 0)) != 0;) {
        if (n < 0) return std::nullopt;
        raw.append(buffer, static_cast<size_t>(n));
    }
    return Parse(raw);
}

}  // namespace test
