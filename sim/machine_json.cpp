// The machine file: a JSON document that lists the PCI functions of the bench,
// their configuration dwords, EEPROM interfaces and EEPROM parts.
#include <cstdio>
#include <initializer_list>
#include <string>

#include <nlohmann/json.hpp>

#include "sim/machine.h"
#include "sim/machine_impl.h"

namespace sim {

using nlohmann::json;

namespace {

constexpr uint16_t kByteWindow = 64;  // the byte-style controller's CSR window
constexpr uint16_t kEecdWindow = 8;   // IOADDR and IODATA
// Sixty seconds in microseconds. This and the next limit fit in 32 bits, so the casts to uint32_t
// further down lose nothing.
constexpr uint64_t kMaxWriteCycleUs = 60'000'000;
constexpr uint64_t kMaxGrantAfter = 1'000'000;

// digits is a minimum width, padded with zeros: hex(0x1F, 4) gives "0x001F", while a longer value
// is printed whole.
std::string hex(uint64_t v, int digits)
{
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%0*llX", digits, static_cast<unsigned long long>(v));
    return buf;
}

// Small limits read better in decimal and register-sized ones in hexadecimal: 255 gives "0 to
// 255", 0xFFFF gives "0 to 0xFFFF".
std::string range_text(uint64_t max) { return max < 4096 ? "0 to " + std::to_string(max) : "0 to " + hex(max, 1); }

// "0x" and 1 to 16 hexadecimal digits, nothing else.
bool parse_hex(const std::string &s, uint64_t &out)
{
    // Eighteen characters are the prefix plus 16 digits, which fill 64 bits exactly, so the shift
    // below never pushes a digit out of v.
    if (s.size() < 3 || s.size() > 18 || s[0] != '0' || (s[1] != 'x' && s[1] != 'X')) return false;
    uint64_t v = 0;
    for (size_t i = 2; i < s.size(); ++i) {
        char c = s[i];
        unsigned d;
        if (c >= '0' && c <= '9')
            d = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            d = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            d = static_cast<unsigned>(c - 'A' + 10);
        else
            return false;
        v = v << 4 | d;
    }
    // Written on success alone; a caller must not use out after false.
    out = v;
    return true;
}

// The checks shared by the read functions below. A failed check writes "path: reason" to the
// caller's string and returns false, so checks chained with || stop at the first problem and its
// message stands. The string is held by reference and must outlive the Reader.
class Reader {
public:
    explicit Reader(std::string &error) : error_(error) {}

    bool fail(const std::string &path, const std::string &what)
    {
        error_ = path + ": " + what;
        return false;
    }

    // Takes a non-negative JSON integer or a "0x" string, so 64 and "0x40" mean the same, while
    // 64.0 and "64" are refused. out is set only once the value is known to be at most max.
    bool number(const json &j, const std::string &path, uint64_t max, uint64_t &out)
    {
        uint64_t v = 0;
        // Unsigned goes first because is_number_integer is also true for unsigned values, and one
        // above the int64_t maximum would not survive the signed conversion in the next branch.
        if (j.is_number_unsigned())
            v = j.get<uint64_t>();
        else if (j.is_number_integer()) {
            if (j.get<int64_t>() < 0) return fail(path, "must be " + range_text(max));
            v = static_cast<uint64_t>(j.get<int64_t>());
        } else if (j.is_string()) {
            if (!parse_hex(j.get<std::string>(), v))
                return fail(path, "\"" + j.get<std::string>() + "\" is not a \"0x\" hexadecimal number");
        } else
            return fail(path, "must be an integer or a \"0x\" hexadecimal string");
        if (v > max) return fail(path, "must be " + range_text(max));
        out = v;
        return true;
    }

    bool field(const json &obj, const char *key, const std::string &path, uint64_t max, uint64_t &out)
    {
        auto it = obj.find(key);
        if (it == obj.end()) return fail(path + "." + key, "missing");
        return number(*it, path + "." + key, max, out);
    }

    // An absent key succeeds and leaves out untouched, so the caller sets the default beforehand.
    // A key that is present with null is not absent: number refuses it.
    bool optional(const json &obj, const char *key, const std::string &path, uint64_t max, uint64_t &out)
    {
        auto it = obj.find(key);
        return it == obj.end() || number(*it, path + "." + key, max, out);
    }

    // Refuses any key outside keys, so a misspelt optional field is reported instead of silently
    // leaving its default. It does not ask for the listed keys to be there; field does that.
    bool object(const json &j, const std::string &path, std::initializer_list<const char *> keys)
    {
        if (!j.is_object()) return fail(path, "must be an object");
        for (auto it = j.begin(); it != j.end(); ++it) {
            bool known = false;
            for (const char *k : keys) known = known || it.key() == k;
            if (!known) return fail(path + "." + it.key(), "unknown field");
        }
        return true;
    }

private:
    std::string &error_;
};

bool read_config(Reader &r, const json &j, const std::string &path, PciFunction &f)
{
    if (!j.is_object()) return r.fail(path, "must be an object");
    for (auto it = j.begin(); it != j.end(); ++it) {
        std::string at = path + "." + it.key();
        uint64_t offset;
        // parse_hex has to come first: offset has no value until it succeeds. The 0xFC limit also
        // makes the cast to uint8_t below exact.
        if (!parse_hex(it.key(), offset) || offset > 0xFC || offset % 4 != 0)
            return r.fail(at, "must name a dword: \"0x04\" to \"0xFC\", a multiple of 4");
        // Zero passes the test above, but config_dword builds that register from the two IDs and
        // would never look at an entry stored here.
        if (offset == 0) return r.fail(at, "register 0x00 comes from vendor_id and device_id");
        uint64_t value;
        if (!r.number(it.value(), at, 0xFFFFFFFF, value)) return false;
        f.config[static_cast<uint8_t>(offset)] = static_cast<uint32_t>(value);
    }
    return true;
}

// Builds the controller's Nic and hands it to f after the last check, so a refused port leaves
// f.nic empty. It relies on f.device_id and f.config being filled already: the first selects the
// size bit, the second supplies the I/O base.
bool read_port(Reader &r, const json &j, const std::string &path, PciFunction &f)
{
    if (!j.is_object()) return r.fail(path, "must be an object");
    auto style = j.find("style");
    if (style == j.end()) return r.fail(path + ".style", "missing");
    auto nic = std::make_unique<Nic>();
    // A style that is not a string compares unequal to both names and ends in the error of the
    // last branch. The allowed keys depend on the style, so grant_after on a byte port is an
    // unknown field.
    if (*style == "byte") {
        if (!r.object(j, path, {"style", "bar", "offset"})) return false;
        nic->style = Nic::Style::Byte;
        nic->window = kByteWindow;
        uint64_t offset;
        if (!r.field(j, "offset", path, kByteWindow - 1, offset)) return false;
        nic->offset = static_cast<uint16_t>(offset);
    } else if (*style == "eecd") {
        if (!r.object(j, path, {"style", "bar", "grant_after", "eecd_set", "eecd_clear", "part_of_function"}))
            return false;
        nic->style = Nic::Style::Eecd;
        nic->window = kEecdWindow;
        // 8 marks part_of_function as absent, since the field accepts 0 to 7; the Nic then keeps
        // its -1.
        uint64_t grant_after = 0, set = 0, clear = 0, shared = 8;
        if (!r.optional(j, "grant_after", path, kMaxGrantAfter, grant_after) ||
            !r.optional(j, "eecd_set", path, 0xFFFFFFFF, set) ||
            !r.optional(j, "eecd_clear", path, 0xFFFFFFFF, clear) ||
            !r.optional(j, "part_of_function", path, 7, shared))
            return false;
        nic->grant_after = static_cast<uint32_t>(grant_after);
        nic->eecd_set = static_cast<uint32_t>(set);
        nic->eecd_clear = static_cast<uint32_t>(clear);
        if (shared < 8) nic->part_of_function = static_cast<int>(shared);
        // The 82541 and 82547 show the width of a Microwire part in bit 10.
        const uint16_t d = f.device_id;
        if (d == 0x1013 || d == 0x1019 || d == 0x1075 || d == 0x1076) nic->size_bit = kADDR_BITS;
    } else {
        return r.fail(path + ".style", "must be \"byte\" or \"eecd\"");
    }
    uint64_t bar;
    if (!r.field(j, "bar", path, 0xFF, bar)) return false;
    if (bar < 0x10 || bar > 0x24 || bar % 4 != 0)
        return r.fail(path + ".bar", "must be a BAR offset, 0x10 to 0x24, a multiple of 4");
    // The I/O base is not given in the port object: it is the value of the named BAR, which the
    // config object must therefore list.
    auto value = f.config.find(static_cast<uint8_t>(bar));
    if (value == f.config.end()) return r.fail(path + ".bar", "config has no dword " + hex(bar, 2));
    // The low two bits of an I/O BAR are not address bits: 0xE001 gives base 0xE000.
    uint32_t base = value->second & ~3u;
    // A window may end exactly at the top of the port space: for eecd, base 0xFFF8 plus 8 is
    // 0x10000 and passes, while 0xFFFC gives 0x10004 and is refused.
    if (base + nic->window > 0x10000)
        return r.fail(path + ".bar", "BAR " + hex(bar, 2) + " holds " + hex(value->second, 8) + ", not an I/O address");
    nic->base = static_cast<uint16_t>(base);
    f.nic = std::move(nic);
    return true;
}

// {"stuck_bit": {"word": W, "bit": B, "value": 0|1}}
bool read_stuck_bit(Reader &r, const json &j, const std::string &path, unsigned words, StuckBit &out)
{
    if (!r.object(j, path, {"stuck_bit"})) return false;
    auto it = j.find("stuck_bit");
    if (it == j.end()) return r.fail(path + ".stuck_bit", "missing");
    const std::string at = path + ".stuck_bit";
    if (!r.object(*it, at, {"word", "bit", "value"})) return false;
    uint64_t word, bit, value;
    // The word limit follows the part: 64 words allow 0 to 63. The three variables have values
    // only if the whole chain passes.
    if (!r.field(*it, "word", at, words - 1, word) || !r.field(*it, "bit", at, 15, bit) ||
        !r.field(*it, "value", at, 1, value))
        return false;
    out = StuckBit{static_cast<uint16_t>(word), static_cast<uint8_t>(bit), value == 1};
    return true;
}

// Builds the part, loads its words, applies the faults, then connects it to the function's port.
// read_port must have run before, because no_grant and the final connection both use f.nic.
bool read_eeprom(Reader &r, const json &j, const std::string &path, PciFunction &f)
{
    if (!r.object(j, path, {"words", "data", "write_cycle_us", "faults"})) return false;
    uint64_t words;
    if (!r.field(j, "words", path, 0xFFFF, words)) return false;
    if (words != 64 && words != 256) return r.fail(path + ".words", "must be 64 or 256");
    unsigned size = static_cast<unsigned>(words);
    uint64_t cycle = 3000;
    if (!r.optional(j, "write_cycle_us", path, kMaxWriteCycleUs, cycle)) return false;
    auto part = std::make_unique<Eeprom93>(size, static_cast<uint32_t>(cycle));
    std::vector<uint16_t> &mem = part->words();
    // Words that data does not list stay 0xFFFF: three entries for a 64-word part leave words 3 to
    // 63 at that value.
    mem.assign(size, 0xFFFF);
    if (auto data = j.find("data"); data != j.end()) {
        if (!data->is_array()) return r.fail(path + ".data", "must be an array");
        // Checked before the loop, which indexes mem by the position in data.
        if (data->size() > size)
            return r.fail(path + ".data",
                          std::to_string(data->size()) + " words for a " + std::to_string(size) + "-word part");
        for (size_t k = 0; k < data->size(); ++k) {
            uint64_t w;
            if (!r.number((*data)[k], path + ".data[" + std::to_string(k) + "]", 0xFFFF, w)) return false;
            mem[k] = static_cast<uint16_t>(w);
        }
    }
    if (auto faults = j.find("faults"); faults != j.end()) {
        if (!faults->is_array()) return r.fail(path + ".faults", "must be an array");
        // Faults add up: the list may name several, and stuck_bit objects may appear more than
        // once.
        for (size_t k = 0; k < faults->size(); ++k) {
            const json &name = (*faults)[k];
            std::string at = path + ".faults[" + std::to_string(k) + "]";
            if (name.is_object()) {
                StuckBit stuck;
                if (!read_stuck_bit(r, name, at, size, stuck)) return false;
                part->faults.stuck_bits.push_back(stuck);
            } else if (name == "absent")
                part->faults.absent = true;
            else if (name == "never_busy")
                part->faults.never_busy = true;
            else if (name == "stuck_busy")
                part->faults.stuck_busy = true;
            else if (name == "no_grant") {
                // This fault belongs to the request/grant handshake, so it is kept in the Nic and
                // not in the part; the byte style has no such handshake.
                if (!f.nic || f.nic->style != Nic::Style::Eecd)
                    return r.fail(at, "no_grant needs an eeprom_port of style \"eecd\"");
                f.nic->no_grant = true;
            } else {
                return r.fail(at, "must be one of absent, never_busy, stuck_busy, no_grant or a stuck_bit object");
            }
        }
    }
    // A worn cell holds its value whatever the file says was stored there.
    for (unsigned a = 0; a < size; ++a) mem[a] = part->cell_value(a, mem[a]);
    f.eeprom = std::move(part);
    // Moving the unique_ptr leaves the Eeprom93 where it is, so this plain pointer stays good as
    // long as f.eeprom holds the part.
    if (f.nic) f.nic->eeprom = f.eeprom.get();
    return true;
}

// Bus and device are hexadecimal: bus 0, device 25, function 0 gives "00:19.0".
std::string bdf_text(const PciFunction &f)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02X:%02X.%u", f.bus, f.device, f.function);
    return buf;
}

bool read_function(Reader &r, const json &j, const std::string &path, PciFunction &f)
{
    if (!r.object(j, path, {"bus", "device", "function", "vendor_id", "device_id", "config", "eeprom_port", "eeprom"}))
        return false;
    uint64_t bus, device, function = 0, vendor, dev_id;
    if (!r.field(j, "bus", path, 255, bus) || !r.field(j, "device", path, 31, device) ||
        !r.optional(j, "function", path, 7, function) || !r.field(j, "vendor_id", path, 0xFFFF, vendor) ||
        !r.field(j, "device_id", path, 0xFFFF, dev_id))
        return false;
    f.bus = static_cast<uint8_t>(bus);
    f.device = static_cast<uint8_t>(device);
    f.function = static_cast<uint8_t>(function);
    f.vendor_id = static_cast<uint16_t>(vendor);
    f.device_id = static_cast<uint16_t>(dev_id);
    // The order of these three matters: the port looks up its BAR in config, and the EEPROM
    // attaches itself to the port.
    if (auto c = j.find("config"); c != j.end() && !read_config(r, *c, path + ".config", f)) return false;
    if (auto p = j.find("eeprom_port"); p != j.end() && !read_port(r, *p, path + ".eeprom_port", f)) return false;
    if (auto e = j.find("eeprom"); e != j.end() && !read_eeprom(r, *e, path + ".eeprom", f)) return false;
    return true;
}

// The port drives the part of another function of the same device, listed
// before it: the two ports of a dual-port controller share one EEPROM.
bool share_part(Reader &r, std::vector<PciFunction> &functions, const std::unordered_map<uint16_t, size_t> &by_bdf,
                const std::string &path, PciFunction &f)
{
    const std::string at = path + ".eeprom_port.part_of_function";
    if (f.eeprom) return r.fail(at, "the function has a part of its own");
    auto owner = by_bdf.find(bdf_key(f.bus, f.device, static_cast<unsigned>(f.nic->part_of_function)));
    // by_bdf holds the functions read so far, the current one included, hence the test against f
    // itself. An owner needs a part of its own; one that merely shares has a null eeprom and is
    // refused, so sharing does not chain.
    if (owner == by_bdf.end() || &functions[owner->second] == &f || !functions[owner->second].eeprom)
        return r.fail(at, "no function listed before it on this device has a part");
    f.nic->eeprom = functions[owner->second].eeprom.get();
    return true;
}

}  // namespace

// Returns the finished machine, or null with error set; a partly built machine is destroyed on the
// way out. Each function is read, entered in by_bdf, linked to a shared part if it asks for one,
// and checked for port overlap before its Nic joins nics.
std::unique_ptr<Machine> Machine::from_json(const json &doc, std::string &error)
{
    Reader r(error);
    auto m = std::make_unique<Machine>();
    Impl &impl = *m->impl_;
    if (!r.object(doc, "(document)", {"functions"})) return nullptr;
    auto list = doc.find("functions");
    // The comma discards the false from fail and returns a null pointer in its place.
    if (list == doc.end()) return r.fail("functions", "missing"), nullptr;
    if (!list->is_array()) return r.fail("functions", "must be an array"), nullptr;
    // Sized once, before the loop, so the vector does not reallocate while f refers into it, and
    // index i matches the position in the document.
    impl.functions.resize(list->size());
    for (size_t i = 0; i < list->size(); ++i) {
        std::string path = "functions[" + std::to_string(i) + "]";
        PciFunction &f = impl.functions[i];
        if (!read_function(r, (*list)[i], path, f)) return nullptr;
        // emplace keeps an existing entry, so on a duplicate it->second is the index of the
        // earlier function, which the message names.
        auto [it, fresh] = impl.by_bdf.emplace(bdf_key(f.bus, f.device, f.function), i);
        if (!fresh)
            return r.fail(path, bdf_text(f) + " is also functions[" + std::to_string(it->second) + "]"), nullptr;
        if (f.nic && f.nic->part_of_function >= 0 && !share_part(r, impl.functions, impl.by_bdf, path, f))
            return nullptr;
        if (f.nic) {
            for (size_t k = 0; k < i; ++k) {
                const Nic *other = impl.functions[k].nic.get();
                // Windows are half-open ranges, so neighbours may touch: 64 bytes at 0xE000 and a
                // window at 0xE040 pass. Comparing with earlier functions covers each pair once.
                // An overlap would let nic_at return the first match and hide the other
                // controller.
                if (other != nullptr && f.nic->base < other->base + other->window &&
                    other->base < f.nic->base + f.nic->window)
                    return r.fail(path + ".eeprom_port", "I/O window at " + hex(f.nic->base, 4) +
                                                             " overlaps functions[" + std::to_string(k) + "]"),
                           nullptr;
            }
            impl.nics.push_back(f.nic.get());
        }
    }
    impl.doc_text = doc.dump();
    return m;
}

// Starts from the stored document and replaces just the data arrays, so the other fields come back
// as they were given. data then lists the whole part as four-digit strings, even if the input
// listed fewer words.
json Machine::to_json() const
{
    json doc = json::parse(impl_->doc_text);
    for (size_t i = 0; i < impl_->functions.size(); ++i) {
        const Eeprom93 *part = impl_->functions[i].eeprom.get();
        // A function that shares a part has none of its own here; the words appear under the
        // owner.
        if (part == nullptr) continue;
        json data = json::array();
        for (uint16_t w : part->words()) data.push_back(hex(w, 4));
        doc["functions"][i]["eeprom"]["data"] = std::move(data);
    }
    return doc;
}

}  // namespace sim
