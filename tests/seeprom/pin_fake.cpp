#include "pin_fake.h"

#include "hw/port.h"

namespace pinfake {
namespace {

constexpr uint8_t SK = 0x01, CS = 0x02, DI = 0x04, DO = 0x08;
constexpr int kOpcodeClocks = 4;  // leading clock, start bit, two opcode bits

Config g_config;
uint8_t g_reg = 0;
std::string g_frame;
std::vector<std::string> g_frames;
std::vector<uint8_t> g_writes;
int g_writes_seen = 0;
int g_busy_reads = 0;

void EndFrame()
{
    if (g_frame.empty()) return;
    // A WRITE starts its cycle when CS falls.
    if (g_frame.compare(0, kOpcodeClocks, "0101") == 0) {
        g_busy_reads = g_writes_seen == g_config.fail_write ? 0 : 1;
        ++g_writes_seen;
    }
    g_frames.push_back(g_frame);
    g_frame.clear();
}

uint8_t DataOut()
{
    if (!(g_reg & CS)) return DO;
    if (g_frame.empty()) {  // ready/busy check
        if (g_busy_reads > 0) {
            --g_busy_reads;
            return 0;
        }
        return DO;
    }
    int clocks = static_cast<int>(g_frame.size());
    if (g_config.dummy_zero_at > 0 && clocks >= kOpcodeClocks + g_config.dummy_zero_at) return 0;
    return DO;
}

}  // namespace

void Reset(const Config &config)
{
    g_config = config;
    g_reg = 0;
    g_frame.clear();
    g_frames.clear();
    g_writes.clear();
    g_writes_seen = 0;
    g_busy_reads = 0;
}

const std::vector<std::string> &Frames() { return g_frames; }
const std::vector<uint8_t> &Writes() { return g_writes; }

}  // namespace pinfake

namespace port {

uint8_t in8(uint16_t p)
{
    if (p != pinfake::kPort) return 0xFF;
    return static_cast<uint8_t>((pinfake::g_reg & 0x07) | pinfake::DataOut());
}

void out8(uint16_t p, uint8_t v)
{
    using namespace pinfake;
    if (p != kPort) return;
    g_writes.push_back(v);
    if ((g_reg & CS) && !(v & CS)) EndFrame();
    if ((v & CS) && (v & SK) && !(g_reg & SK)) g_frame += (v & DI) ? '1' : '0';
    g_reg = v;
}

uint32_t in32(uint16_t) { return 0xFFFFFFFF; }
void out32(uint16_t, uint32_t) {}
uint64_t pace_begin() { return 0; }
void pace_end(uint64_t, uint32_t) {}

}  // namespace port
