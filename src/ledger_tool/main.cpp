// macstamp-ledger: reads the production ledger and lets addresses go.
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "ledger/copy.h"
#include "ledger/grants.h"
#include "ledger/host_name.h"
#include "ledger/ledger.h"
#include "ledger/location.h"
#include "ledger/text.h"
#include "ledger_tool/args.h"
#include "ledger_tool/open.h"
#include "ledger_tool/output.h"
#include "ledger_tool/serve.h"
#include "ledger_tool/stdout_sink.h"
#include "settings/version.h"
#include "text/printable.h"

namespace {

using ledger_tool::Args;
using ledger_tool::Format;
using ledger_tool::OpenNamed;
using ledger_tool::Say;

// The exit statuses, which let a script tell a mistyped command from one that was understood but
// failed.
constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// Nothing ties this text to the option tables that ParseArgs and CheckOptions use, so a new
// command or option has to be added in both places.
const char kHelp[] = "Usage: macstamp-ledger --ledger LOCATION COMMAND [OPTIONS]\n"
                     "Reads the production ledger of macstamp and lets addresses go.\n"
                     "\n"
                     "Commands:\n"
                     "  list [--mac M] [--station S] [--since DATE] [--until DATE] [--outcome O]\n"
                     "       [--clashes] [--format table|csv|json]\n"
                     "                       records, oldest first; O is an outcome, or \"reserved\" (\"open\");\n"
                     "                       --clashes: the records of addresses a copy put on two boards\n"
                     "  show N [--format table|csv|json]\n"
                     "                       record N in full\n"
                     "  backup N             the EEPROM as it was before record N, as an EEP file\n"
                     "  release MAC --reason TEXT [--station S]\n"
                     "                       let MAC go onto another board (a scrapped board)\n"
                     "  stats [--by KEYS] [--since DATE] [--until DATE] [--format table|csv|json]\n"
                     "                       programmed, failed and refused, and the first-pass yield, per\n"
                     "                       day and station, or per KEYS: hour, day, station, template,\n"
                     "                       device, outcome, joined by commas (--by station,template)\n"
                     "  block add PREFIX/LEN --name NAME\n"
                     "                       an address block the line may program, 00:30:48:A1:00:00/28;\n"
                     "                       with blocks, a run refuses an address outside all of them\n"
                     "  block list [--format table|csv|json]\n"
                     "                       the blocks in use: size, used, free, next free address,\n"
                     "                       addresses a day over the last 7 days, days left at that rate\n"
                     "  block retire NAME    the block's addresses are no longer taken\n"
                     "  serve [--listen HOST:PORT] [--token-file FILE]\n"
                     "                       a read-only web view of the ledger for the line's supervisor,\n"
                     "                       on 127.0.0.1:8080 unless --listen says otherwise; an address\n"
                     "                       other than loopback needs --token-file\n"
                     "  init [LOCATION] [--station-role R] [--supervisor-role R] [--apply-grants]\n"
                     "                       create the ledger at LOCATION, or bring it up to date; on a\n"
                     "                       PostgreSQL server, show (or give) the rights of the station\n"
                     "                       role and the supervisor's read-only role\n"
                     "  copy FROM TO [--accept-clashes]\n"
                     "                       every record and release of ledger FROM into ledger TO, each\n"
                     "                       keeping the ledger it was made in; what TO has already is\n"
                     "                       left out; an address FROM would put on a second board stops\n"
                     "                       the copy, unless --accept-clashes (then list --clashes shows it)\n"
                     "\n"
                     "Options:\n"
                     "  --ledger LOCATION    a file path, sqlite:PATH or a postgresql:// URI (not for copy);\n"
                     "                       only init creates a ledger\n"
                     "  --help               this text\n"
                     "  --version            the release of macstamp-ledger\n"
                     "\n"
                     "DATE is UTC, 2026-12-16 or 2026-12-16T08:00:00Z; --until takes in the whole day or\n"
                     "second it names. Outcomes: programmed, write_failed, verify_failed, interrupted,\n"
                     "file_error, entry_ended, refused.\n";

// A command's usage error comes back as the Error of a Result, said with a
// pointer to --help; a failure of the ledger itself is said at once and ends
// in kFailed.
using Usage = ledger::Status;

// Returning this from a command makes the status a value of its Result, not an error, so ToolMain
// does not add the pointer to --help.
int Fail(const std::string &message, int status)
{
    Say(message);
    return status;
}

// The addresses of clashes, each once, in order.
std::vector<std::string> Addresses(const std::vector<ledger::Clash> &clashes)
{
    std::vector<std::string> macs;
    for (const ledger::Clash &c : clashes)
        if (std::find(macs.begin(), macs.end(), c.mac) == macs.end()) macs.push_back(c.mac);
    return macs;
}

// An absent option means a table, but an unknown name is refused rather than treated as absent.
ledger::Result<Format> FormatOf(const Args &args)
{
    const std::string f = args.Value("format").value_or("table");
    if (f == "table") return Format::Table;
    if (f == "csv") return Format::Csv;
    if (f == "json") return Format::Json;
    return ledger::Error{"--format must be table, csv or json"};
}

// Brings each accepted spelling to one form, so 003048a1b2c3 and 00-30-48-A1-B2-C3 are both looked
// up as 00:30:48:A1:B2:C3.
ledger::Result<std::string> MacOf(const std::string &text)
{
    auto mac = ledger::NormalMac(text);
    if (!mac) return ledger::Error{"not a MAC address: " + text};
    return *mac;
}

// --since and --until as the first instant in and the first instant after
// the period, written as the records write their times; empty for no bound.
struct Period {
    std::string since;
    std::string before;
};

// Turns both options into one range whose end lies outside it. --since 2026-12-16 --until
// 2026-12-16 gives since 2026-12-16T00:00:00Z and before 2026-12-17T00:00:00Z, one whole day;
// --until 2026-12-16T08:00:00Z gives before 2026-12-16T08:00:01Z, because times are kept to the
// second.
ledger::Result<Period> PeriodOf(const Args &args)
{
    Period period;
    for (const char *name : {"since", "until"}) {
        const auto text = args.Value(name);
        if (!text) continue;
        const auto parsed = ledger::ParseUtcDateOrTime(*text);
        if (!parsed)
            return ledger::Error{"--" + std::string(name) +
                                 " takes a UTC date or time, 2026-12-16 or 2026-12-16T08:00:00Z"};
        if (std::string(name) == "since")
            period.since = ledger::UtcText(parsed->at);
        else  // up to the end of the day or second named
            period.before = ledger::UtcText(parsed->at + (parsed->whole_day ? 24 * 60 * 60 : 1));
    }
    return period;
}

ledger::Result<int64_t> RecordNumber(const Args &args)
{
    if (args.operands.size() != 1) return ledger::Error{args.command + " takes one record number"};
    const std::string &text = args.operands[0];
    char *end = nullptr;
    // strtoll stops at the first character it cannot use and leaves end there: for "12x" that is
    // the x, and the text is refused. Zero and negative numbers parse well and are refused by
    // value.
    const long long n = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || n <= 0) return ledger::Error{"not a record number: " + text};
    return static_cast<int64_t>(n);
}

// For commands that take only options. A value typed without its option, as in list
// 00:30:48:A1:B2:C3, would otherwise be dropped and the listing would go unfiltered.
Usage NoOperands(const Args &args)
{
    if (!args.operands.empty()) return ledger::Error{"unexpected argument " + args.operands[0]};
    return ledger::Ok();
}

// Settles all its options before the query, then hands records to the writer one at a time instead
// of collecting them. Bad options come back as errors, a ledger failure as kFailed.
ledger::Result<int> List(ledger::Ledger &db, const Args &args, std::ostream &out)
{
    if (Usage none = NoOperands(args); !none) return none.error();
    ledger::ListFilter filter;
    if (auto mac = args.Value("mac")) {
        auto normal = MacOf(*mac);
        if (!normal) return normal.error();
        filter.mac = *normal;
    }
    filter.station = args.Value("station").value_or("");
    filter.clashes_only = args.Has("clashes");
    auto period = PeriodOf(args);
    if (!period) return period.error();
    filter.since = period->since;
    filter.before = period->before;
    // Open is the lack of an outcome, so it has its own filter field and is tested before the
    // names OutcomeFromName knows.
    if (auto o = args.Value("outcome")) {
        // A reservation not closed yet: "reserved" says what it still does.
        if (*o == "open" || *o == "reserved")
            filter.open_only = true;
        else if (auto outcome = ledger::OutcomeFromName(*o))
            filter.outcome = outcome;
        else
            return ledger::Error{"unknown outcome " + *o};
    }
    auto format = FormatOf(args);
    if (!format) return format.error();
    ledger_tool::RecordWriter writer(out, *format);
    ledger::Status listed = db.Each(filter, [&](const ledger::Record &r) -> ledger::Status {
        writer.Add(r);
        // A lost output is said once at the end; reading on would be for nothing.
        if (!out) return ledger::Error{"output lost"};
        return ledger::Ok();
    });
    // Tested before the listing's own status, so that a lost output is not also reported as a
    // failure of the ledger. kOk is no verdict here: Finish finds the sink's failure and makes
    // kFailed of it.
    if (!out) return kOk;
    if (!listed) return Fail(listed.error().message, kFailed);
    writer.Finish();
    return kOk;
}

// Makes one error of two cases: the ledger could not be read, or it was read and holds no such
// record. Callers end in kFailed for both, as neither is a mistake in the command's form.
ledger::Result<ledger::Record> FindRecord(ledger::Ledger &db, int64_t id)
{
    auto found = db.Find(id);
    if (!found) return found.error();
    if (!found.value()) return ledger::Error{"no record " + std::to_string(id)};
    return *found.value();
}

ledger::Result<int> Show(ledger::Ledger &db, const Args &args, std::ostream &out)
{
    const auto id = RecordNumber(args);
    if (!id) return id.error();
    const auto format = FormatOf(args);
    if (!format) return format.error();
    auto record = FindRecord(db, *id);
    if (!record) return Fail(record.error().message, kFailed);
    std::vector<ledger::Release> releases;
    if (!record->mac.empty()) {
        auto found = db.Releases(record->mac);
        if (!found) return Fail(found.error().message, kFailed);
        releases = *found;
    }
    ledger_tool::PrintRecord(out, *record, releases, *format);
    return kOk;
}

// Rebuilds the EEPROM words from the image text kept in the record; nothing is printed unless the
// image is whole.
ledger::Result<int> Backup(ledger::Ledger &db, const Args &args, std::ostream &out)
{
    const auto id = RecordNumber(args);
    if (!id) return id.error();
    auto record = FindRecord(db, *id);
    if (!record) return Fail(record.error().message, kFailed);
    // ImageWords returns nothing for malformed text but an empty list for empty text, and it
    // cannot know how many words belong there. The count is therefore held against the record:
    // with eeprom_words at 64, an image of 63 words is refused.
    auto words = ledger::ImageWords(record->facts.previous_image);
    if (!words || words->size() != record->facts.eeprom_words)
        return Fail("record " + std::to_string(*id) + " holds no whole previous image", kFailed);
    ledger_tool::PrintEep(out, *words);
    return kOk;
}

// Needs both an address and a reason that is not empty before it touches the ledger; without
// --station the release goes under the name HostName returns.
ledger::Result<int> Release(ledger::Ledger &db, const Args &args, std::ostream &out)
{
    if (args.operands.size() != 1) return ledger::Error{"release takes one MAC address"};
    const auto mac = MacOf(args.operands[0]);
    if (!mac) return mac.error();
    const std::string reason = args.Value("reason").value_or("");
    if (reason.empty()) return ledger::Error{"release needs --reason TEXT"};
    const std::string station = args.Value("station").value_or(ledger::HostName());
    auto released = db.ReleaseAddress(*mac, station, reason, ledger::UtcNow());
    if (!released) return Fail(released.error().message, kFailed);
    out << *mac << " released (release " << released->id << ", records up to " << released->through_record << ")\n";
    return kOk;
}

// Builds one query from the period and the grouping keys, then asks the ledger for the counts and
// for the clashes. Both answers are in hand before anything is printed, so a failed query leaves
// standard output empty.
ledger::Result<int> Stats(ledger::Ledger &db, const Args &args, std::ostream &out)
{
    if (Usage none = NoOperands(args); !none) return none.error();
    const auto period = PeriodOf(args);
    if (!period) return period.error();
    const auto format = FormatOf(args);
    if (!format) return format.error();
    // The grouping is not set here, so StatsQuery's own default holds until --by clears and
    // replaces it.
    ledger::StatsQuery query{period->since, period->before};
    if (auto by = args.Value("by")) {
        query.by.clear();
        std::string rest = *by;
        // The <= allows one more round at the very end, so that an empty last piece is seen and
        // refused: for "day," the second round starts at 4, which equals the size, and looks up an
        // empty name. An empty --by fails the same way.
        for (size_t start = 0; start <= rest.size();) {
            // After the last comma find returns npos, which min turns into the end of the text:
            // "day,station" is cut into 0 to 3 and 4 to 11.
            const size_t comma = std::min(rest.find(',', start), rest.size());
            const auto key = ledger::StatsKeyFromName(rest.substr(start, comma - start));
            // A key given twice would also put two columns of the same name in the output.
            if (!key || std::find(query.by.begin(), query.by.end(), *key) != query.by.end())
                return ledger::Error{"--by takes hour, day, station, template, device or outcome, each once, "
                                     "joined by commas"};
            query.by.push_back(*key);
            start = comma + 1;
        }
    }
    auto stats = db.Stats(query);
    if (!stats) return Fail(stats.error().message, kFailed);
    auto clashes = db.Clashes();
    if (!clashes) return Fail(clashes.error().message, kFailed);
    ledger_tool::PrintStats(out, ledger::StatsColumns(query.by), *stats, *format);
    // Counts cannot show a second board with the same address: said beside
    // them, on stderr, so that csv and json stay as they are.
    if (!clashes->empty())
        Say(std::to_string(Addresses(*clashes).size()) + " addresses are on two boards; list --clashes shows them");
    return kOk;
}

// Makes the ledger, and for one on a server gives or shows the rights of its
// station and supervisor roles.
ledger::Result<int> Init(const Args &args, const std::string &location, std::ostream &out)
{
    ledger::Roles roles;
    roles.station = args.Value("station-role").value_or(roles.station);
    roles.supervisor = args.Value("supervisor-role").value_or(roles.supervisor);
    const bool on_server = ledger::ParseLocation(location).kind == ledger::Location::Kind::Postgres;
    // Value returns an empty string for a flag that was given, which still counts as present in
    // this test.
    const bool roles_named = args.Value("station-role") || args.Value("supervisor-role") || args.Value("apply-grants");
    if (roles_named && !on_server) return ledger::Error{"roles are for a ledger on a PostgreSQL server"};
    // Built before the ledger is opened, so roles that GrantStatements refuses end the command
    // before anything is created. Only a ledger on a server goes on to use the statements.
    auto grants = ledger::GrantStatements(roles);
    if (!grants) return grants.error();
    auto made = OpenNamed(location, ledger::OpenMode::Create);
    if (!made) return Fail(made.error().message, kFailed);
    out << "ledger " << ledger::Redacted(location) << " ready\n";
    if (!on_server) return kOk;
    if (args.Value("apply-grants")) {
        // The ledger has been made by now and its ready line written; a failure here does not undo
        // that, and the message says that only the rights were not given.
        if (ledger::Status given = ledger::ApplyGrants(location, roles); !given)
            return Fail("ledger " + ledger::Redacted(location) + ": " + given.error().message + "; no rights given",
                        kFailed);
        out << "rights given to the station role " << roles.station << " and the supervisor role " << roles.supervisor
            << "\n";
        return kOk;
    }
    // Written as an SQL comment, so it can be pasted together with the statements that follow it.
    out << "-- the rights of the station role and the supervisor's read-only role; --apply-grants gives them\n";
    for (const std::string &sql : *grants) out << sql << ";\n";
    return kOk;
}

// block add, list and retire; opened for writing only to add or retire.
ledger::Result<int> Block(const std::string &location, const Args &args, std::ostream &out)
{
    const std::string what = args.operands.empty() ? "" : args.operands[0];
    // list stands alone, while add and retire take one operand more, so operands[1] exists
    // wherever it is read below.
    const size_t wanted = what == "list" ? 1 : 2;
    if ((what != "add" && what != "list" && what != "retire") || args.operands.size() != wanted)
        return ledger::Error{"block takes add PREFIX/LEN, list or retire NAME"};
    // CheckOptions knows only that block takes these two options; which subcommand each belongs to
    // is settled here.
    if (what != "add" && args.Value("name")) return ledger::Error{"--name goes with block add"};
    if (what != "list" && args.Value("format")) return ledger::Error{"--format goes with block list"};
    // Set for add alone; list and retire return before the range is dereferenced at the end.
    std::optional<ledger::BlockRange> range;
    const std::string name = args.Value("name").value_or("");
    if (what == "add") {
        auto parsed = ledger::ParseBlock(args.operands[1]);
        if (!parsed) return parsed.error();
        range = *parsed;
        if (name.empty()) return ledger::Error{"block add needs --name NAME"};
        if (text::HasControl(name)) return ledger::Error{"--name takes no control characters"};
    }
    const auto format = FormatOf(args);
    if (!format) return format.error();
    auto opened = OpenNamed(location, what == "list" ? ledger::OpenMode::ReadOnly : ledger::OpenMode::Existing);
    if (!opened) return Fail(opened.error().message, kFailed);
    ledger::Ledger &db = **opened;
    if (what == "list") {
        auto blocks = db.Blocks(ledger::UtcNow());
        if (!blocks) return Fail(blocks.error().message, kFailed);
        ledger_tool::PrintBlocks(out, *blocks, *format);
        return kOk;
    }
    if (what == "retire") {
        if (auto retired = db.RetireBlock(args.operands[1], ledger::UtcNow()); !retired)
            return Fail(retired.error().message, kFailed);
        out << "block \"" << args.operands[1] << "\" retired\n";
        return kOk;
    }
    if (auto added = db.AddBlock(name, *range, ledger::UtcNow()); !added) return Fail(added.error().message, kFailed);
    out << "block \"" << name << "\" added: " << range->Text() << ", " << range->Size() << " addresses\n";
    return kOk;
}

// Checks the form of the command, then opens FROM read-only and TO as a ledger that must exist,
// and only then copies. Each failure on the way says that nothing was copied, so the user knows
// how TO was left.
ledger::Result<int> Copy(const Args &args, std::ostream &out)
{
    if (args.operands.size() != 2) return ledger::Error{"copy takes two ledgers, FROM and TO"};
    // Run comes here before it looks at --ledger, so without this check the option would be
    // ignored without a word.
    if (args.Value("ledger")) return ledger::Error{"copy names its ledgers as FROM and TO, not with --ledger"};
    const std::string &from_location = args.operands[0];
    const std::string &to_location = args.operands[1];
    // The two are compared by the names SourceName gives them, not as typed, so spellings that it
    // brings to one name count as the same ledger. The same name stands for FROM in the messages.
    const std::string source = ledger::SourceName(from_location);
    if (source == ledger::SourceName(to_location)) return ledger::Error{"FROM and TO are the same ledger"};
    auto from = OpenNamed(from_location, ledger::OpenMode::ReadOnly);
    if (!from) return Fail(from.error().message + "; nothing copied", kFailed);
    auto to = OpenNamed(to_location, ledger::OpenMode::Existing);
    if (!to) return Fail(to.error().message + "; nothing copied", kFailed);
    // Clashes are not an error of the copy: the result lists them, and its written field tells
    // whether the records went in.
    auto copied = ledger::CopyLedger(**from, **to, args.Has("accept-clashes"));
    if (!copied)
        return Fail("copy into " + ledger::Redacted(to_location) + ": " + copied.error().message + "; nothing copied",
                    kFailed);
    const std::string target = ledger::SourceName(to_location);
    // Clashes either stopped the copy or were accepted and written with it. Both are told on the
    // same lines, one per clash after the list of addresses, but only the first ends in kFailed;
    // the second goes on to the summary.
    if (!copied->clashes.empty()) {
        const std::vector<std::string> macs = Addresses(copied->clashes);
        std::string listed;
        for (const std::string &mac : macs) listed += (listed.empty() ? "" : ", ") + mac;
        const std::string count = std::to_string(macs.size()) + " addresses would be on two boards: " + listed;
        Say(copied->written ? count + "; copied as --accept-clashes asks, list --clashes shows them"
                            : count + "; nothing copied");
        for (const ledger::Clash &c : copied->clashes) Say("  " + ledger_tool::ClashLine(c, target, source));
        if (!copied->written) return kFailed;
    }
    out << copied->records << " records and " << copied->releases << " releases copied from " << source << " to "
        << target;
    if (copied->already > 0) out << "; " << copied->already << " copied before, left out";
    out << "\n";
    return kOk;
}

// Sends each command off with what it needs. copy names two ledgers of its own; init, block and
// serve are handed the location and not an open ledger; the rest share one opening below. An error
// returned from here means wrong usage, while a value is the exit status, even when that status is
// a failure.
ledger::Result<int> Run(const Args &args, std::ostream &out)
{
    if (auto checked = ledger_tool::CheckOptions(args); !checked) return checked.error();
    if (args.command == "copy") return Copy(args, out);
    std::string location = args.Value("ledger").value_or("");
    // init names the ledger it makes as its operand, or with --ledger.
    if (args.command == "init" && !args.operands.empty()) {
        if (args.operands.size() > 1 || !location.empty())
            return ledger::Error{"init takes one LOCATION, as its operand or with --ledger"};
        location = args.operands.front();
    }
    if (location.empty()) return ledger::Error{"--ledger LOCATION is needed"};
    if (ledger::Status valid = ledger::CheckLocation(location); !valid)
        return ledger::Error{ledger::Redacted(location) + ": " + valid.error().message};
    if (args.command == "init") return Init(args, location, out);
    if (args.command == "block") return Block(location, args, out);
    if (args.command == "serve") return ledger_tool::Serve(location, args, out);
    // Only a release writes; reading needs no more than read access.
    const bool writes = args.command == "release";
    auto opened = OpenNamed(location, writes ? ledger::OpenMode::Existing : ledger::OpenMode::ReadOnly);
    if (!opened) return Fail(opened.error().message, kFailed);
    ledger::Ledger &db = **opened;
    if (args.command == "list") return List(db, args, out);
    if (args.command == "show") return Show(db, args, out);
    if (args.command == "backup") return Backup(db, args, out);
    if (args.command == "release") return Release(db, args, out);
    // Only stats is left: CheckOptions has refused unknown commands, and the others have returned
    // above.
    return Stats(db, args, out);
}

// What was meant for standard output and did not get there is a failed run,
// whatever the command did: a report cut short on a full disk is no report.
int Finish(ledger_tool::StdoutSink &sink, std::ostream &out, int status)
{
    // What the stream still holds has to reach the sink before the sink is asked, since those last
    // bytes can fail too.
    out.flush();
    // Failure is looked at even when Drain succeeds, so a write that failed earlier still counts.
    if (!sink.Drain() || !sink.Failure().empty()) {
        Fail("cannot write the output: " + sink.Failure(), kFailed);
        // A command that has already failed keeps its own status.
        if (status == kOk) status = kFailed;
    }
    return status;
}

// Sets the process up, parses the command line, runs the command and checks the output. A path
// that writes to out has to end in Finish, which is where a lost write is noticed.
int ToolMain(int argc, char *argv[])
{
    // A reader that goes away (| head) ends the output with EPIPE, which is
    // reported like any other failed write rather than killing the tool.
    std::signal(SIGPIPE, SIG_IGN);
    // Comes before any ledger is opened: a new descriptor gets the lowest free number, so with
    // descriptor 1 closed at the start, a ledger file could take its place and receive the report.
    ledger_tool::HoldStandardDescriptors();
    // Asked ahead of ParseArgs, which does not know --version and would refuse it.
    if (AsksForVersion(argc, argv)) return PrintVersion("macstamp-ledger");
    ledger_tool::StdoutSink sink;
    std::ostream out(&sink);
    auto args = ledger_tool::ParseArgs(argc, argv);
    if (!args) return Fail(args.error().message + " (see --help)", kUsage);
    // Decided before the command is looked at, so --help works without a command and beside an
    // unknown one; only an error in parsing comes first.
    if (args->help) {
        out << kHelp;
        return Finish(sink, out, kOk);
    }
    if (args->command.empty()) return Fail("no command (see --help)", kUsage);
    ledger::Result<int> status = Run(*args, out);
    if (!status) return Fail(status.error().message + " (see --help)", kUsage);
    return Finish(sink, out, *status);
}

}  // namespace

int main(int argc, char *argv[])
{
    // Nothing the tool meets in a ledger may end it with an abort and a core:
    // whatever escaped the checks is one line and a failed run.
    try {
        return ToolMain(argc, argv);
    } catch (const std::exception &e) {
        // By the time this runs, the locals of ToolMain, its sink among them, have been destroyed,
        // so the message does not depend on them.
        return Fail(std::string("internal error: ") + e.what(), kFailed);
    }
}
