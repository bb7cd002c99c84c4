// What the bench should show: console texts of a run, EEP file text, and the
// image a programming run makes from a template and the test MAC address.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace test {

using Words = std::vector<uint16_t>;

inline const std::string kBanner = "NIC SEEPROM programming V0.8,\n (C) 2026 the macstamp authors\n\n";
inline const std::string kHeader = "The content after programming is:\n";
inline const std::string kMac = "003048A1B2C3";
// The 64-word template the default bench's first controller holds.
inline const std::string kExampleEep64 = std::string(MACSTAMP_SOURCE_DIR) + "/examples/82559-64.eep";
inline const Words kMacWords = {0x3000, 0xA148, 0xC3B2};

inline std::string Hex4(uint16_t w)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", w);
    return buf;
}

// The first count words as an EEP file, eight to a line.
inline std::string EepText(const Words &w, size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i) text += Hex4(w[i]) + (i % 8 == 7 ? "\n" : " ");
    return text;
}

// The image for a part of rom_size words: the file's words, kMac in words 0
// to 2, and word 63 making words 0 to 63 sum to 0xBABA.
inline Words Programmed(const Words &file, size_t rom_size)
{
    Words w(file.begin(), file.begin() + static_cast<long>(rom_size));
    for (size_t i = 0; i < 3; ++i) w[i] = kMacWords[i];
    uint16_t sum = 0;
    for (size_t i = 0; i < 63; ++i) sum = static_cast<uint16_t>(sum + w[i]);
    w[63] = static_cast<uint16_t>(0xBABA - sum);
    return w;
}

// The image as the 8255x driver (e100) checks it: the file's words, kMac in
// words 0 to 2, and the part's last word making all of its words sum to
// 0xBABA; word 63 keeps the file's value unless it is that last word.
inline Words ProgrammedE100(const Words &file, size_t rom_size)
{
    Words w(file.begin(), file.begin() + static_cast<long>(rom_size));
    for (size_t i = 0; i < 3; ++i) w[i] = kMacWords[i];
    uint16_t sum = 0;
    for (size_t i = 0; i + 1 < rom_size; ++i) sum = static_cast<uint16_t>(sum + w[i]);
    w[rom_size - 1] = static_cast<uint16_t>(0xBABA - sum);
    return w;
}

// The dump of these words, with the pause of a 256-word part.
inline std::string Dump(const Words &w)
{
    std::string text = kHeader;
    for (size_t i = 0; i < w.size(); ++i) {
        text += Hex4(w[i]) + " ";
        if (i % 8 == 7) text += "\n";
        if (w.size() == 256 && i == 127) text += "Press any key to continue...\n";
    }
    return text;
}

}  // namespace test
