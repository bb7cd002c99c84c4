/*
 * Serves the ledger read-only over HTTP until a signal stops it. Serve checks the arguments, opens
 * the ledger, blocks the stop signals, installs the handlers, binds, and then waits in the listen
 * call. A request passes the pre-routing check of method and token before it reaches one of the
 * handlers set up by Routes. These get their data through one View, whose mutex lets one request
 * at a time use the ledger connection, and hand it to page.cpp or output.h to be written out.
 */
#include "ledger_tool/serve.h"

#include <pthread.h>
#include <signal.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include <httplib.h>

#include "ledger/ledger.h"
#include "ledger/text.h"
#include "ledger_tool/open.h"
#include "ledger_tool/output.h"
#include "ledger_tool/page.h"
#include "ledger_tool/panels.h"
#include "text/printable.h"

namespace ledger_tool {

namespace {

// What every answer carries: the page may load nothing from anywhere but
// its own inline style and images, and run no script at all.
const char kContentSecurityPolicy[] = "default-src 'none'; style-src 'self' 'unsafe-inline'; img-src 'self' data:";
// Counted in characters of the token file's first line; a shorter token is refused at the start,
// before anything is served.
constexpr size_t kShortestToken = 16;

struct Listen {
    std::string host;
    int port = 0;
};

// Splits HOST:PORT. The host is not looked up here, so a name that does not resolve shows up only
// when binding.
ledger::Result<Listen> ParseListen(const std::string &text)
{
    // The last colon is the one that counts, as an IPv6 address has colons of its own: [::1]:8080
    // gives the host [::1] and the port 8080.
    const size_t colon = text.rfind(':');
    const ledger::Error wrong{"--listen takes HOST:PORT, as 127.0.0.1:8080"};
    if (colon == std::string::npos || colon == 0) return wrong;
    std::string host = text.substr(0, colon);
    // The brackets belong to the written form only; Loopback and the bind calls get the bare
    // address, and Serve puts brackets back when it prints the URL.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    const std::string port = text.substr(colon + 1);
    char *end = nullptr;
    const long n = std::strtol(port.c_str(), &end, 10);
    // An empty port has to be tested by itself, as strtol reads it as 0 with nothing left over.
    // Port 0 is allowed and means any free port. Numbers too large for a long come back as its
    // limit and fail the range test.
    if (port.empty() || *end != '\0' || n < 0 || n > 65535) return wrong;
    return Listen{host, static_cast<int>(n)};
}

// Only this machine reaches a loopback address.
bool Loopback(const std::string &host) { return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0; }

// The first line of the file: letters, digits and . _ ~ -, so that it stands
// in a URL as it is.
ledger::Result<std::string> ReadToken(const std::string &path)
{
    std::ifstream in(path);
    std::string token;
    if (!in || !std::getline(in, token)) return ledger::Error{"cannot read the token file " + path};
    // getline strips only the newline, so a file with CRLF line ends would leave a carriage return
    // that the character test below refuses.
    if (!token.empty() && token.back() == '\r') token.pop_back();
    const bool plain = token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._~-") ==
                       std::string::npos;
    if (token.size() < kShortestToken || !plain)
        return ledger::Error{"the token in " + path + " must be " + std::to_string(kShortestToken) +
                             " or more letters, digits, '.', '_', '~' or '-'"};
    return token;
}

// Equal texts, in a time that does not tell how much of a guess was right.
bool SameToken(const std::string &given, const std::string &token)
{
    // Different lengths settle the answer at once, yet the loop still runs over the whole token,
    // with 0 in place of the characters a short guess lacks. Each difference is gathered by OR and
    // none ends the loop early.
    unsigned char differ = given.size() == token.size() ? 0 : 1;
    for (size_t i = 0; i < token.size(); ++i)
        differ |= static_cast<unsigned char>(token[i] ^ (i < given.size() ? given[i] : 0));
    return differ == 0;
}

// The header wins: if it starts with "Bearer ", the 7 characters are cut off and the URL's token
// is not looked at, even if the header's is wrong. A request with neither gives an empty text.
std::string GivenToken(const httplib::Request &req)
{
    const std::string auth = req.get_header_value("Authorization");
    if (auth.rfind("Bearer ", 0) == 0) return auth.substr(7);
    return req.get_param_value("token");
}

// The ledger, one request at a time: a connection serves one statement at once.
class View {
public:
    explicit View(std::unique_ptr<ledger::Ledger> db) : db_(std::move(db)) {}

    ledger::Result<std::vector<Panel>> Panels(std::time_t now)
    {
        // Held while all the panels are made, so other requests wait for the whole page. The loop
        // calls MakePanel directly and not One, which would lock the same mutex again; std::mutex
        // does not allow that from one thread.
        std::lock_guard<std::mutex> hold(lock_);
        std::vector<Panel> all;
        for (const std::string &id : PanelIds()) {
            auto p = MakePanel(*db_, id, now);
            // One panel that fails fails them all; no page is made with panels left out.
            if (!p) return p.error();
            all.push_back(std::move(*p));
        }
        return all;
    }

    ledger::Result<Panel> One(const std::string &id, std::time_t now)
    {
        std::lock_guard<std::mutex> hold(lock_);
        return MakePanel(*db_, id, now);
    }

    ledger::Result<std::vector<Panel>> Find(const std::string &query)
    {
        std::lock_guard<std::mutex> hold(lock_);
        return Search(*db_, query);
    }

    ledger::Result<std::optional<ledger::Record>> Record(int64_t id)
    {
        std::lock_guard<std::mutex> hold(lock_);
        return db_->Find(id);
    }

private:
    std::mutex lock_;
    std::unique_ptr<ledger::Ledger> db_;
};

// Returns nothing, so that a handler can answer and leave in one statement. The ledger's message
// has its control characters escaped, as it is sent as plain text.
void Unavailable(httplib::Response &res, const ledger::Error &error)
{
    res.status = 503;
    res.set_content("the ledger cannot be read: " + text::Printable(error.message) + "\n", "text/plain; charset=utf-8");
}

// The handlers keep a reference to view, so it must outlive the server. Serve declares it first,
// and so it is destroyed last.
void Routes(httplib::Server &server, View &view)
{
    server.Get("/", [&view](const httplib::Request &req, httplib::Response &res) {
        // Taken once, so that the panels and the "As of" line of one page speak of the same
        // moment.
        const std::time_t now = std::time(nullptr);
        PageOptions options;
        options.kiosk = req.get_param_value("kiosk") == "1";
        options.query = req.get_param_value("q");
        options.token = req.get_param_value("token");
        std::vector<Panel> found;
        // Page shows no search results in kiosk mode, so the queries are not made either. A failed
        // search becomes a message on the page, and the standing panels still follow.
        if (!options.query.empty() && !options.kiosk) {
            auto searched = view.Find(options.query);
            if (searched)
                found = std::move(*searched);
            else
                options.search_error = searched.error().message;
        }
        auto panels = view.Panels(now);
        if (!panels) return Unavailable(res, panels.error());
        res.set_content(Page(*panels, found, ledger::UtcText(now), options), "text/html; charset=utf-8");
    });
    // The pattern takes only lower-case letters and underscores, so a new panel id with a digit or
    // a hyphen would not be reachable here.
    server.Get(R"(/panel/([a-z_]+)\.(csv|json))", [&view](const httplib::Request &req, httplib::Response &res) {
        auto panel = view.One(req.matches[1], std::time(nullptr));
        if (!panel) {
            res.status = 404;
            res.set_content("no such panel\n", "text/plain; charset=utf-8");
            return;
        }
        const bool csv = req.matches[2] == "csv";
        std::ostringstream body;
        PrintRows(body, panel->columns, panel->rows, csv ? Format::Csv : Format::Json, panel->numeric);
        res.set_content(body.str(), csv ? "text/csv; charset=utf-8" : "application/json");
    });
    // At most 18 digits, the largest number of which is below the limit of a 64-bit integer, so
    // strtoll cannot overflow.
    server.Get(R"(/backup/([0-9]{1,18})\.eep)", [&view](const httplib::Request &req, httplib::Response &res) {
        auto record = view.Record(std::strtoll(req.matches[1].str().c_str(), nullptr, 10));
        if (!record) return Unavailable(res, record.error());
        const auto words = *record ? ledger::ImageWords((*record)->facts.previous_image) : std::nullopt;
        // The order of the tests matters: words is empty when there is no record, so the record is
        // looked into only when there is one. An image whose word count differs from the EEPROM's
        // is not offered, as it is not a whole copy.
        if (!words || words->size() != (*record)->facts.eeprom_words) {
            res.status = 404;
            res.set_content("no whole previous image for that record\n", "text/plain; charset=utf-8");
            return;
        }
        std::ostringstream body;
        PrintEep(body, *words);
        res.set_content(body.str(), "text/plain; charset=utf-8");
    });
}

}  // namespace

// Wrong arguments come back as an Error; a ledger that does not open or an address that cannot be
// bound is reported with Say and gives 1. A server that ran and was stopped gives 0.
ledger::Result<int> Serve(const std::string &location, const Args &args, std::ostream &out)
{
    if (!args.operands.empty()) return ledger::Error{"unexpected argument " + args.operands[0]};
    auto listen = ParseListen(args.Value("listen").value_or("127.0.0.1:8080"));
    if (!listen) return listen.error();
    std::string token;
    if (auto file = args.Value("token-file")) {
        auto read = ReadToken(*file);
        if (!read) return read.error();
        token = *read;
    }
    // Beyond loopback other machines can connect, so a token is required there; on loopback it is
    // optional, and if given it is checked all the same.
    if (!Loopback(listen->host) && token.empty())
        return ledger::Error{"--listen on an address other than loopback needs --token-file FILE"};
    auto opened = OpenNamed(location, ledger::OpenMode::ReadOnly);
    if (!opened) {
        Say(opened.error().message);
        return 1;
    }
    View view(std::move(*opened));

    // SIGTERM and SIGINT are taken by one thread of their own, which stops
    // the server; every other thread, the server's too, has them blocked.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    // Has to come before any thread is started, since new threads inherit the mask. A thread with
    // these signals unblocked could take one by its default action, which ends the process without
    // stopping the server.
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);

    httplib::Server server;
    server.set_pre_routing_handler([&token](const httplib::Request &req, httplib::Response &res) {
        // Tested before the token, so another method gets 405 whether or not it carries one.
        if (req.method != "GET" && req.method != "HEAD") {
            res.status = 405;
            res.set_header("Allow", "GET, HEAD");
            res.set_content("only GET and HEAD: this view changes nothing\n", "text/plain; charset=utf-8");
            return httplib::Server::HandlerResponse::Handled;
        }
        // An empty token means none was set up, and then each GET or HEAD goes on to the routes.
        if (!token.empty() && !SameToken(GivenToken(req), token)) {
            res.status = 401;
            res.set_content("a token is needed (?token= or Authorization: Bearer)\n", "text/plain; charset=utf-8");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server.set_post_routing_handler([](const httplib::Request &, httplib::Response &res) {
        res.set_header("Content-Security-Policy", kContentSecurityPolicy);
        res.set_header("X-Content-Type-Options", "nosniff");
        // A page's URL may carry the token, and this keeps the browser from passing that URL on as
        // the referrer.
        res.set_header("Referrer-Policy", "no-referrer");
        res.set_header("Cache-Control", "no-store");
    });
    Routes(server, view);

    // Binding is kept apart from listening so that the port is known before the URL is printed.
    // With port 0 the system picks one and its number is returned; a failure of either call ends
    // as a negative port.
    const int port = listen->port == 0 ? server.bind_to_any_port(listen->host)
                                       : (server.bind_to_port(listen->host, listen->port) ? listen->port : -1);
    if (port < 0) {
        Say("cannot listen on " + listen->host + ":" + std::to_string(listen->port));
        return 1;
    }
    const bool v6 = listen->host.find(':') != std::string::npos;
    out << "serving " << ledger::Redacted(location) << " on http://" << (v6 ? "[" : "") << listen->host
        << (v6 ? "]" : "") << ":" << port << "/\n";
    // The next steps block until the server stops, so without the flush a program reading this
    // line through a pipe might not see the port while the server runs.
    out.flush();

    std::thread stopper([&server, &stops] {
        int which = 0;
        // Waits for one of the signals blocked above; stop then makes the listen call in the main
        // thread return.
        sigwait(&stops, &which);
        server.stop();
    });
    server.listen_after_bind();
    // Stopped some other way: the stopper still waits for its signal.
    pthread_kill(stopper.native_handle(), SIGTERM);
    // The thread holds references to server and stops, both locals of this function, so it must
    // end before they go. Destroying a std::thread that was not joined would also end the program.
    stopper.join();
    return 0;
}

}  // namespace ledger_tool
