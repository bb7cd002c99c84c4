#include "run/ledger_hooks.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "adapter/adapter.h"
#include "adapter/family.h"
#include "adapter/pci.h"
#include "adapter/places.h"
#include "hw/config_address.h"
#include "image/image.h"
#include "ledger/host_name.h"
#include "ledger/ledger.h"
#include "ledger/location.h"
#include "ledger/text.h"
#include "ledger/wait.h"
#include "run/console.h"
#include "run/run.h"
#include "run/signals.h"
#include "seeprom/seeprom.h"
#include "settings/settings.h"

namespace {

// One programming run's dealings with the ledger.
struct LedgerRun {
    std::unique_ptr<ledger::Ledger> db;
    std::string template_file;
    ledger::RunFacts facts;
    uint16_t backup[kImageWords] = {};
    std::string held_mac;
    std::string mac;
    int64_t record_id = 0;  // 0 until the address is reserved
    ledger::Closing closing;
    bool ended = false;   // LedgerOutcome was called
    bool failed = false;  // the ledger failed; already said
};

std::unique_ptr<LedgerRun> g_run;

// The stops already answered when the current call on the ledger began: only
// a later one ends its waits.
unsigned stopsSeen = 0;

ledger::WaitEnd RunWait(int fd, short events, int timeout_ms)
{
    switch (WaitReady(fd, events, timeout_ms, stopsSeen)) {
    case kWaitReady: return ledger::WaitEnd::Ready;
    case kWaitExpired: return ledger::WaitEnd::Expired;
    case kWaitStopped: break;
    }
    return ledger::WaitEnd::Stopped;
}

// A call on the ledger starts: the stops that came before it are the run's
// to answer at its next safe point.
void BeginCall() { stopsSeen = StopsSoFar(); }

void ReportFailure(const ledger::Error &error, const char *consequence)
{
    if (ledger::IsStopped(error)) {
        ReportStop("ledger %s: %s; %s", ledger::Redacted(sLedger).c_str(), error.message.c_str(), consequence);
        return;
    }
    std::fflush(stdout);
    Complain("ledger %s: %s; %s", ledger::Redacted(sLedger).c_str(), error.message.c_str(), consequence);
}

// The status of a run whose record could not be closed.
int NotClosed(const ledger::Error &error, int status)
{
    if (ledger::IsStopped(error)) return StopStatus();
    return status == kExitOk ? kExitFailed : status;
}

std::string Station() { return sStation[0] != '\0' ? std::string(sStation) : ledger::HostName(); }

// Where the selected controller sits, and its IDs as the bus reports them
// (before any -f substitution).
void DescribeAdapter(ledger::RunFacts &facts)
{
    const AdapterPlace &p = AdapterPlaces[LanNum];
    char where[16];
    std::snprintf(where, sizeof where, "%02x:%02x.%x", p.bus, p.device, p.function);
    facts.pci_location = where;
    const uint32_t ids = ConfigRead(ConfigAddress(p.bus, p.device, p.function));
    facts.vendor_id = static_cast<uint16_t>(ids);
    facts.device_id = static_cast<uint16_t>(ids >> 16);
}

std::string TemplatePath(const char *FileName)
{
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(FileName, ec);
    return ec ? std::string(FileName) : full.string();
}

// Every address the board presents, port A (the entered one) first: a board
// whose EEPROM serves more ports (an 82546EB's port B) presents each further
// port's address too, and the ledger keeps all of them off other boards.
ledger::Addresses BoardAddresses(const std::string &mac)
{
    char digits[kMacTextCap] = {};
    size_t n = 0;
    for (char c : mac)
        if (c != ':' && n < kMacTextCap - 1) digits[n++] = c;
    char PortMAC[kMaxPorts][kMacTextCap] = {};
    const uint8_t ports = BoardPortAddresses(digits, PortMAC);
    ledger::Addresses board{mac};
    for (uint8_t port = 1; port < ports; ++port)
        board.push_back(ledger::NormalMac(PortMAC[port]).value_or(PortMAC[port]));
    return board;
}

// An earlier run on this board that wrote its address and then lost the
// database left its record open; the part shows how far that write got.
uint8_t CloseLeftOpen()
{
    ledger::Closing closing;
    closing.ended_at = ledger::UtcNow();
    // That run said on stderr that it could not close its record, and failed.
    closing.exit_status = kExitFailed;
    auto closed = g_run->db->CloseLeftOpen(g_run->facts, g_run->held_mac, closing);
    if (!closed) {
        ReportFailure(closed.error(), "nothing written");
        g_run->failed = true;
        return 0;
    }
    for (const ledger::LeftOpen &record : *closed)
        Complain("record %lld, left open by an earlier run on this board, closed as %s",
                 static_cast<long long>(record.record_id), std::string(ledger::OutcomeName(record.outcome)).c_str());
    return 1;
}

// The refusal of an address another board holds, naming the port whose
// address it is when that is not the entered one.
void ReportRefusal(const std::string &mac, const ledger::Reservation &refused, const ledger::Addresses &board)
{
    const ledger::Record &holder = *refused.blocked_by;
    const std::string &when = holder.closing ? holder.closing->ended_at : holder.facts.started_at;
    std::fflush(stdout);
    if (refused.blocked_port == 0) {
        Complain("%s was programmed at %s on %s (adapter %s, record %lld); scan this board's own label", mac.c_str(),
                 holder.facts.station.c_str(), when.c_str(), holder.facts.pci_location.c_str(),
                 static_cast<long long>(holder.id));
        return;
    }
    const char port = static_cast<char>('A' + refused.blocked_port);
    Complain("%s: port %c's address %s is on another board: programmed at %s on %s (adapter %s, record %lld); scan "
             "this board's own label",
             mac.c_str(), port, board[refused.blocked_port].c_str(), holder.facts.station.c_str(), when.c_str(),
             holder.facts.pci_location.c_str(), static_cast<long long>(holder.id));
}

}  // namespace

uint8_t LedgerOptionsUsable()
{
    if (!xLedger) return 1;
    const ledger::Status valid = ledger::CheckLocation(sLedger);
    if (valid) return 1;
    Complain("value of --ledger, %s, is %s", ledger::Redacted(sLedger).c_str(), valid.error().message.c_str());
    return 0;
}

uint8_t LedgerOpen(const char *FileName)
{
    g_run.reset();
    if (!xLedger) return 1;
    BeginCall();
    ledger::SetWaiter(RunWait);
    auto run = std::make_unique<LedgerRun>();
    // A mistyped path must not start a ledger of its own that no other
    // station sees: only macstamp-ledger init makes one.
    auto opened = ledger::OpenLedger(sLedger, ledger::OpenMode::Existing);
    if (!opened && opened.error().state == ledger::kNoLedger) {
        std::fflush(stdout);
        Complain("%s; nothing written", ledger::NoLedgerMessage(sLedger).c_str());
        return 0;
    }
    if (!opened) {
        ledger::SetWaiter(nullptr);
        ReportFailure(opened.error(), "nothing written");
        return 0;
    }
    run->db = std::move(opened.value());
    run->template_file = FileName;
    run->facts.started_at = ledger::UtcNow();
    run->facts.station = Station();
    run->facts.program_version = sVersion;
    run->facts.eeprom_words = ROMSize;
    run->facts.template_path = TemplatePath(FileName);
    // A text the database cannot keep (Latin-1 bytes for a UTF-8 server)
    // would fail the reservation only after the operator scanned the label.
    const std::pair<const char *, const std::string *> texts[] = {{"station name", &run->facts.station},
                                                                  {"template path", &run->facts.template_path}};
    for (const auto &[what, text] : texts)
        if (ledger::Status kept = run->db->Storable(*text); !kept) {
            ReportFailure(ledger::Error{std::string("the ") + what + " " + *text +
                                        " cannot be stored there: " + kept.error().message},
                          "nothing written");
            return 0;
        }
    DescribeAdapter(run->facts);
    // Which ledger guards this run, where the operator can see it.
    Complain("ledger %s, station %s", ledger::Redacted(sLedger).c_str(), run->facts.station.c_str());
    g_run = std::move(run);
    return 1;
}

uint8_t LedgerBackup()
{
    if (!g_run) return 1;
    // The lines are taken for the whole read, as for the write.
    HoldJobStop();
    uint8_t read = 1;
    if (IsEecdType(NIC_Type))
        read = InImagedw(g_run->backup);
    else
        InImageb(g_run->backup);
    ReleaseJobStop();
    // The write would not get the lines either; the attempt is on record.
    if (!read) {
        LedgerOutcome(ledger::Outcome::WriteFailed, 0);
        return 0;
    }
    g_run->facts.previous_image = ledger::ImageText(g_run->backup, ROMSize);
    g_run->held_mac = ledger::MacOfWords(g_run->backup);
    BeginCall();
    return CloseLeftOpen();
}

LedgerReserve LedgerReserveMac(const char *newMAC)
{
    if (!g_run) return LedgerReserve::Granted;
    const std::string mac = ledger::NormalMac(newMAC).value_or(newMAC);
    const ledger::Addresses board = BoardAddresses(mac);
    BeginCall();
    auto reserved = g_run->db->Reserve(g_run->facts, board, BoardAddresses(g_run->held_mac));
    if (!reserved) {
        ReportFailure(reserved.error(), "nothing written");
        g_run->failed = true;
        return LedgerReserve::Failed;
    }
    if (!reserved->outside_blocks.empty()) {
        // Like a misread: the operator scans the label again, or the line's
        // blocks are not what this board was labelled from.
        Complain("%s is outside this ledger's address blocks", reserved->outside_blocks.c_str());
        return LedgerReserve::Refused;
    }
    if (!reserved->Granted()) {
        ReportRefusal(mac, *reserved, board);
        return LedgerReserve::Refused;
    }
    g_run->mac = mac;
    g_run->record_id = reserved->record_id;
    return LedgerReserve::Granted;
}

uint8_t LedgerWriting(const uint16_t *DataBuff)
{
    if (!g_run) return 1;
    g_run->closing.written_image = ledger::ImageText(DataBuff, ROMSize);
    g_run->closing.template_sha256 = ledger::FileSha256(g_run->template_file).value_or("");
    BeginCall();
    ledger::Status kept = g_run->db->Writing(g_run->record_id, g_run->closing.written_image);
    if (!kept) {
        // Nothing is written then: a record that does not know the image
        // could not tell a later run how far this one got.
        const std::string left = "nothing written; record " + std::to_string(g_run->record_id) +
                                 " stays open and keeps " + g_run->mac + " reserved";
        ReportFailure(kept.error(), left.c_str());
        g_run->failed = true;
        return 0;
    }
    return 1;
}

void LedgerOutcome(ledger::Outcome outcome, uint16_t word)
{
    if (!g_run) return;
    g_run->closing.outcome = outcome;
    g_run->closing.word_reached = word;
    g_run->ended = true;
}

void LedgerWritten()
{
    switch (WriteOutcome) {
    case kWriteDone: LedgerOutcome(ledger::Outcome::Programmed, WordsWritten); break;
    case kWriteTimedOut:
    case kWriteNoGrant: LedgerOutcome(ledger::Outcome::WriteFailed, WordsWritten); break;
    case kWriteStopped: LedgerOutcome(ledger::Outcome::Interrupted, WordsWritten); break;
    case kVerifyFailed: LedgerOutcome(ledger::Outcome::VerifyFailed, WordsWritten); break;
    }
}

int LedgerFinish(int status)
{
    if (!g_run) return status;
    std::unique_ptr<LedgerRun> run = std::move(g_run);
    // Later reads of a ledger in this process (a host that runs the tool
    // again) wait as any reader does.
    struct PlainWaits {
        ~PlainWaits() { ledger::SetWaiter(nullptr); }
    } plain;
    // A stop that came before this point is in the status the record keeps;
    // one that comes later ends the close.
    BeginCall();
    status = StopOutcome(status);
    // A run that ended before its outcome was known (the backup read failed,
    // or the ledger itself) leaves only what is already on record.
    if (run->failed || !run->ended) return status;
    run->closing.ended_at = ledger::UtcNow();
    run->closing.exit_status = status;
    if (run->record_id == 0) {
        auto noted = run->db->Note(run->facts, run->closing);
        if (!noted) {
            ReportFailure(noted.error(), "this run is not on record");
            return NotClosed(noted.error(), status);
        }
        return status;
    }
    ledger::Status closed = run->db->Close(run->record_id, run->closing);
    if (!closed) {
        // The open reservation still keeps the address off other boards.
        const std::string left =
            "record " + std::to_string(run->record_id) + " stays open and keeps " + run->mac + " reserved";
        ReportFailure(closed.error(), left.c_str());
        return NotClosed(closed.error(), status);
    }
    return status;
}
