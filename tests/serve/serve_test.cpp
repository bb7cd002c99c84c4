// The supervisor's view of a ledger that real runs of macstamp-sim filled on
// several stations: the page as headless Chromium shows it, its panels as
// CSV and JSON, what the server refuses, and how it ends.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "http_client.h"
#include "server_process.h"
#include "support/cli.h"

namespace {

using test::RunResult;

const std::string kTemplate = std::string(MACSTAMP_SOURCE_DIR) + "/examples/82559-64.eep";
const std::string kCsp = "default-src 'none'; style-src 'self' 'unsafe-inline'; img-src 'self' data:";
// Station names and a template path a page must show as text.
const std::string kScriptStation = "<script>console.log('hostile-ran')</script>";
const std::string kImgStation = "\"><img src=x onerror=console.log('hostile-ran')>";
const std::string kSvgDir = "</svg><script>console.log('hostile-ran')</script>";
// A terminal's escape sequence and bytes that are no UTF-8, in a file name.
const std::string kControlName = "\x1b]0;owned\x07\xff\xfe.eep";

class Serve : public ::testing::Test {
protected:
    // One ledger and one server for the whole binary: the runs cost a
    // process each. Made by the first test, so that a failure to make them
    // fails that test (a failure in SetUpTestSuite would show as skipped).
    void SetUp() override
    {
        static bool tried = false;
        if (!tried) {
            tried = true;
            Fill();
            filled_ = !HasFatalFailure();
        }
        ASSERT_TRUE(filled_) << "the ledger or the server could not be made (see the first test)";
    }

    static void Fill()
    {
        dir_ = new std::string(test::temp_dir());
        ledger_ = new std::string(*dir_ + "/ledger.db");
        Tool({"init"});
        Tool({"block", "add", "00:30:48:A1:B2:C0/44", "--name", "line A"});
        // A template under a path whose text would close the chart it is
        // named in ('/' cannot be in one name, so the text spans two
        // directories). Given relative, to stay within what -i takes.
        std::filesystem::current_path(*dir_);
        const std::string hostile_template = kSvgDir + ".eep";
        std::filesystem::create_directories(std::filesystem::path(hostile_template).parent_path());
        std::filesystem::copy_file(kTemplate, hostile_template);
        std::filesystem::copy_file(kTemplate, kControlName);
        struct Run {
            std::string station, input, eep;
        } runs[] = {
            {"st-1", "003048A1B2C3\n", kTemplate},
            {"st-1", "003048A1B2C4\n", kTemplate},
            {"st-2", "003048A1B2C3\n003048A1B2C5\n", kTemplate},  // refused: on st-1's first board
            {"st-2", "001122334455\n003048A1B2C6\n", kTemplate},  // refused: outside the block
            {kScriptStation, "003048A1B2C7\n", hostile_template},
            {kImgStation, "003048A1B2C8\n", kControlName},
        };
        int board = 0;
        for (const Run &r : runs) {
            RunResult done = test::run_sim({"--machine", *dir_ + "/board" + std::to_string(board++) + ".json",
                                            "--ledger", *ledger_, "--station", r.station, "-a", "0", "-i", r.eep},
                                           r.input);
            ASSERT_EQ(done.status, 0) << done.err;
        }
        Tool({"release", "00:30:48:A1:B2:C4", "--reason", "board scrapped"});
        server_ = new test::ServerProcess({"--ledger", *ledger_, "serve", "--listen", "127.0.0.1:0"});
        ASSERT_FALSE(server_->url().empty());
    }

    static inline bool filled_ = false;

    static void TearDownTestSuite()
    {
        delete server_;
        delete ledger_;
        delete dir_;
    }

    static void Tool(const std::vector<std::string> &args)
    {
        std::vector<std::string> all = {"--ledger", *ledger_};
        all.insert(all.end(), args.begin(), args.end());
        RunResult r = test::run_program(MACSTAMP_LEDGER_PATH, all);
        ASSERT_EQ(r.status, 0) << r.err;
    }

    // Chromium, headless, on its own profile; its console goes to stderr.
    static RunResult Chromium(const std::vector<std::string> &args)
    {
        std::vector<std::string> all = {"--headless",
                                        "--no-sandbox",
                                        "--disable-gpu",
                                        "--no-first-run",
                                        "--user-data-dir=" + *dir_ + "/chromium",
                                        "--enable-logging=stderr",
                                        "--v=0"};
        all.insert(all.end(), args.begin(), args.end());
        return test::run_program("/usr/bin/chromium", all, "", 120);
    }

    static std::string *dir_;
    static std::string *ledger_;
    static test::ServerProcess *server_;
};

std::string *Serve::dir_ = nullptr;
std::string *Serve::ledger_ = nullptr;
test::ServerProcess *Serve::server_ = nullptr;

// Station names and a template path that would be markup are sent as text,
// in the tables and in the charts alike.
TEST_F(Serve, HostileNamesAreSentAsText)
{
    auto page = test::Get(server_->url(), "/");
    ASSERT_TRUE(page);
    const std::string &html = page->body;
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_EQ(html.find("<img"), std::string::npos);
    EXPECT_EQ(html.find("</svg><script"), std::string::npos);
    EXPECT_NE(html.find("&lt;script&gt;console.log(&#39;hostile-ran&#39;)&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(html.find("&quot;&gt;&lt;img src=x onerror=console.log(&#39;hostile-ran&#39;)&gt;"), std::string::npos);
    EXPECT_NE(html.find("&lt;/svg&gt;&lt;script&gt;"), std::string::npos);
    // Control characters reach no one: shown escaped, as on the terminal.
    EXPECT_EQ(html.find('\x1b'), std::string::npos);
    EXPECT_EQ(html.find('\x07'), std::string::npos);
    EXPECT_NE(html.find("\\x1B]0;owned\\x07"), std::string::npos);
}

// The text of the cell of column col in the row of panel whose first cell
// is row, as the DOM has it; empty when there is none.
std::string Cell(const std::string &dom, const std::string &panel, const std::string &row, const std::string &col)
{
    const size_t section = dom.find("<section id=\"panel-" + panel + "\"");
    if (section == std::string::npos) return "";
    const size_t end = dom.find("</section>", section);
    const size_t tr = dom.find("<tr data-row=\"" + row + "\"", section);
    if (tr == std::string::npos || tr > end) return "";
    const std::string cell = "<td data-col=\"" + col + "\"";
    const size_t td = dom.find(cell, tr);
    if (td == std::string::npos || td > dom.find("</tr>", tr)) return "";
    const size_t from = dom.find('>', td) + 1;
    return dom.substr(from, dom.find("</td>", from) - from);
}

TEST_F(Serve, PageInChromiumShowsTheLedgersNumbers)
{
    ASSERT_FALSE(server_->url().empty());
    // One start of the browser: the DOM on stdout, the screenshot for a
    // person to look at, the console on stderr.
    RunResult page = Chromium({"--dump-dom", "--screenshot=" + std::string(MACSTAMP_SERVE_OUTPUT) + "/supervisor.png",
                               "--window-size=1280,2400", server_->url()});
    ASSERT_EQ(page.status, 0) << page.err;
    const std::string &dom = page.out;
    // The counts of the runs above, by hand.
    struct Want {
        const char *panel, *row, *col, *value;
    } wants[] = {
        {"line", "st-1", "runs_today", "2"},
        {"line", "st-1", "address", "00:30:48:A1:B2:C4"},
        {"line", "st-2", "runs_today", "4"},
        {"line", "st-2", "failures_today", "0"},
        {"yield_station", "st-1", "boards", "2"},
        {"yield_station", "st-2", "boards", "2"},
        {"yield_station", "st-2", "yield", "100.0"},
        {"refusals", "on another board", "count", "1"},
        {"refusals", "outside the blocks", "count", "1"},
        {"blocks", "line A", "used", "5"},   // C3, C5, C6, C7, C8: C4 is released
        {"blocks", "line A", "free", "11"},  // of 16
        {"blocks", "line A", "next_free", "00:30:48:A1:B2:C0"},
        {"yield_device", "8086:1229", "boards", "6"},
    };
    for (const Want &w : wants)
        EXPECT_EQ(Cell(dom, w.panel, w.row, w.col), w.value) << w.panel << " " << w.row << " " << w.col;
    for (const char *panel : {"line", "open", "clashes", "hourly", "daily", "yield_template", "yield_device",
                              "yield_station", "failures", "refusals", "blocks"})
        EXPECT_NE(dom.find(std::string("<section id=\"panel-") + panel + "\""), std::string::npos) << panel;
    EXPECT_NE(dom.find("<svg"), std::string::npos);

    // Hostile station names and paths are text to the browser too: no
    // element of theirs, and nothing of theirs ran.
    EXPECT_EQ(dom.find("<script"), std::string::npos);
    EXPECT_EQ(dom.find("<img"), std::string::npos);
    EXPECT_EQ(page.err.find("hostile-ran"), std::string::npos) << page.err;
    struct stat shot {};
    EXPECT_EQ(stat((std::string(MACSTAMP_SERVE_OUTPUT) + "/supervisor.png").c_str(), &shot), 0);
    EXPECT_GT(shot.st_size, 0);
}

TEST_F(Serve, PanelsAsCsvAndJsonAndTheSearch)
{
    ASSERT_FALSE(server_->url().empty());
    const std::string &url = server_->url();
    auto json = test::Get(url, "/panel/blocks.json");
    ASSERT_TRUE(json);
    EXPECT_EQ(json->status, 200);
    EXPECT_EQ(json->Header("content-type"), "application/json");
    const auto blocks = nlohmann::json::parse(json->body);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0]["used"], 5);
    EXPECT_EQ(blocks[0]["size"], 16);

    auto csv = test::Get(url, "/panel/refusals.csv");
    ASSERT_TRUE(csv);
    EXPECT_EQ(csv->body, "kind,count\non another board,1\noutside the blocks,1\n");
    EXPECT_EQ(test::Get(url, "/panel/nothing.json")->status, 404);

    // An address's records (C3: programmed, then refused at st-2) and the
    // release of another; a backup of its record as an EEP file.
    auto found = test::Get(url, "/?q=00-30-48-a1-b2-c3");
    ASSERT_TRUE(found);
    EXPECT_NE(found->body.find("<td data-col=\"outcome\">refused</td>"), std::string::npos);
    auto released = test::Get(url, "/?q=003048A1B2C4");
    EXPECT_NE(released->body.find("board scrapped"), std::string::npos);
    auto backup = test::Get(url, "/backup/1.eep");
    ASSERT_TRUE(backup);
    EXPECT_EQ(backup->status, 200);
    EXPECT_EQ(std::count(backup->body.begin(), backup->body.end(), '\n'), 8);  // 64 words, eight a line

    // The wall screen: refreshed, larger, no search.
    auto kiosk = test::Get(url, "/?kiosk=1");
    EXPECT_NE(kiosk->body.find("<meta http-equiv=\"refresh\""), std::string::npos);
    EXPECT_NE(kiosk->body.find("<body class=\"kiosk\">"), std::string::npos);
    EXPECT_EQ(kiosk->body.find("<form"), std::string::npos);
}

TEST_F(Serve, OnlyGetAndHeadEveryAnswerUnderThePolicy)
{
    ASSERT_FALSE(server_->url().empty());
    const std::string &url = server_->url();
    auto get = test::Get(url, "/");
    ASSERT_TRUE(get);
    EXPECT_EQ(get->Header("content-security-policy"), kCsp);
    auto head = test::Http(url, "HEAD", "/panel/line.csv");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_TRUE(head->body.empty());
    for (const char *method : {"POST", "PUT", "DELETE", "PATCH"}) {
        auto res = test::Http(url, method, "/panel/line.csv");
        ASSERT_TRUE(res) << method;
        EXPECT_EQ(res->status, 405) << method;
        EXPECT_EQ(res->Header("allow"), "GET, HEAD");
        EXPECT_EQ(res->Header("content-security-policy"), kCsp);
    }
}

TEST_F(Serve, TokenGuardsAndLoopbackUnlessAsked)
{
    const std::string token_file = test::write_file(*dir_ + "/token", "0123456789abcdef-line\n");
    const std::string short_file = test::write_file(*dir_ + "/short", "abc\n");
    struct Refusal {
        std::vector<std::string> args;
        std::string err;
    } refused[] = {
        {{"--listen", "0.0.0.0:0"}, "--listen on an address other than loopback needs --token-file FILE"},
        {{"--listen", "127.0.0.1"}, "--listen takes HOST:PORT, as 127.0.0.1:8080"},
        {{"--token-file", short_file},
         "the token in " + short_file + " must be 16 or more letters, digits, '.', '_', '~' or '-'"},
    };
    for (const Refusal &r : refused) {
        std::vector<std::string> args = {"--ledger", *ledger_, "serve"};
        args.insert(args.end(), r.args.begin(), r.args.end());
        RunResult done = test::run_program(MACSTAMP_LEDGER_PATH, args);
        EXPECT_EQ(done.status, 2);
        EXPECT_EQ(done.err, "macstamp-ledger: " + r.err + " (see --help)\n");
        EXPECT_EQ(done.out, "");
    }

    test::ServerProcess guarded({"--ledger", *ledger_, "serve", "--listen", "127.0.0.1:0", "--token-file", token_file});
    ASSERT_FALSE(guarded.url().empty());
    const std::string &url = guarded.url();
    EXPECT_EQ(test::Get(url, "/")->status, 401);
    EXPECT_EQ(test::Get(url, "/panel/line.json?token=0123456789abcdef-linX")->status, 401);
    EXPECT_EQ(test::Get(url, "/panel/line.json?token=0123456789abcdef-line")->status, 200);
    auto page = test::Get(url, "/", {"Authorization: Bearer 0123456789abcdef-line"});
    EXPECT_EQ(page->status, 200);
    // SIGTERM ends it at once, and cleanly.
    EXPECT_EQ(guarded.Stop(), 0);
}

}  // namespace
