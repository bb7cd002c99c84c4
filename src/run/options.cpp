#include "run/options.h"

#include <array>
#include <cstring>

#include "run/console.h"
#include "run/mac_entry.h"
#include "text/escape.h"

namespace {

enum class Opt : uint8_t { Image, AdapterNum, Prefix, Dump, IdList, FakeId, Label, Ledger, Station, List, Check, Save };

struct OptionName {
    const char *name;
    Opt opt;
};

// Compared in this order, whole and ignoring case.
constexpr std::array<OptionName, 12> kOptions{{
    {"-i", Opt::Image},
    {"-a", Opt::AdapterNum},
    {"-p", Opt::Prefix},
    {"-d", Opt::Dump},
    {"-id", Opt::IdList},
    {"-f", Opt::FakeId},
    {"-s", Opt::Label},
    {"--ledger", Opt::Ledger},
    {"--station", Opt::Station},
    {"--list", Opt::List},
    {"--check", Opt::Check},
    {"--save", Opt::Save},
}};

// Where a value-taking option puts its value.
struct Target {
    uint8_t *flag;  // nullptr for the options without a flag
    char *text;
    int cap;  // counts the terminator
};

Target TargetOf(Opt opt, RunSettings &run)
{
    switch (opt) {
    case Opt::Image: return {&run.xFunc, run.eepfile, kEepfileCap};
    case Opt::AdapterNum: return {nullptr, run.a_inx, kAdapterNumCap};
    case Opt::Prefix: return {&xPrefix, prefix, kPrefixCap};
    case Opt::IdList: return {&xID, sID, kIdListCap};
    case Opt::FakeId: return {nullptr, sFakeID, kFakeIdCap};
    case Opt::Label: return {&xS, sS, kLabelCap};
    case Opt::Ledger: return {&xLedger, sLedger, kLedgerCap};
    case Opt::Station: return {nullptr, sStation, kStationCap};
    case Opt::Save: return {&run.xSave, run.saveFile, kEepfileCap};
    // The options without a value.
    case Opt::Dump: return {&run.xDump, nullptr, 0};
    case Opt::List: return {&run.xList, nullptr, 0};
    case Opt::Check: return {&run.xCheck, nullptr, 0};
    }
    return {nullptr, nullptr, 0};
}

// ASCII letters only: an option never depends on the locale.
bool SameIgnoringCase(const char *a, const char *b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        char ca = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a - 'A' + 'a') : *a;
        char cb = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b - 'A' + 'a') : *b;
        if (ca != cb) return false;
    }
    return *a == *b;
}

const OptionName *FindOption(const char *arg)
{
    for (const OptionName &o : kOptions)
        if (SameIgnoringCase(arg, o.name)) return &o;
    return nullptr;
}

bool AllDecimalDigits(const char *text)
{
    for (; *text != '\0'; ++text)
        if (*text < '0' || *text > '9') return false;
    return true;
}

// A cut value would name another file, adapter or prefix, so an over-long one
// is refused whole. The -p digits lead every MAC address programmed in this run.
bool ValueAcceptable(const OptionName &o, const char *value, int cap)
{
    size_t len = std::strlen(value);
    if (len > static_cast<size_t>(cap - 1)) {
        Complain("value of %s is longer than %d characters", o.name, cap - 1);
        return false;
    }
    if (o.opt == Opt::Prefix && (len == 0 || !AllHexDigits(value))) {
        Complain("value of %s must be 1 to %d hexadecimal digits", o.name, cap - 1);
        return false;
    }
    // A misread "l" or "x" would otherwise read as adapter 0 and program it.
    if (o.opt == Opt::AdapterNum && (len == 0 || !AllDecimalDigits(value))) {
        Complain("value of %s must be a decimal adapter number", o.name);
        return false;
    }
    // An empty ledger or station would silently mean "no ledger" or "no name".
    if ((o.opt == Opt::Ledger || o.opt == Opt::Station || o.opt == Opt::Save) && len == 0) {
        Complain("%s needs a value", o.name);
        return false;
    }
    // The station name goes into every record and onto other stations'
    // screens: a control character there would act on their terminals or
    // forge a line of their reports.
    if (o.opt == Opt::Station && text::HasControlBytes(value, std::strlen(value))) {
        Complain("value of %s must not hold control characters", o.name);
        return false;
    }
    return true;
}

}  // namespace

ParseResult ParseOptions(int argc, char *argv[], RunSettings &run)
{
    run = RunSettings{};
    if (argc <= 1) return ParseResult::Help;

    int argIndex = 1;
    while (argIndex < argc) {
        const OptionName *o = FindOption(argv[argIndex]);
        if (o == nullptr) return ParseResult::Help;
        Target t = TargetOf(o->opt, run);
        if (t.text == nullptr) {
            *t.flag = 1;
            argIndex += 1;
            continue;
        }
        if (argIndex + 1 >= argc) {
            Complain("%s needs a value", o->name);
            return ParseResult::Refused;
        }
        const char *value = argv[argIndex + 1];
        if (!ValueAcceptable(*o, value, t.cap)) return ParseResult::Refused;
        if (t.flag != nullptr) *t.flag = 1;
        std::strcpy(t.text, value);
        argIndex += 2;
    }
    // Reading a board and programming it are separate runs: a --save or
    // --check next to -i would show the part before or after, by accident.
    if (run.xFunc && (run.xList || run.xCheck || run.xSave)) {
        Complain("--list, --check and --save only read; they do not go with -i");
        return ParseResult::Refused;
    }
    return ParseResult::Run;
}

bool AsksToProgramOrDump(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        const OptionName *o = FindOption(argv[i]);
        if (o != nullptr && (o->opt == Opt::Image || o->opt == Opt::Dump || o->opt == Opt::Save)) return true;
    }
    return false;
}
