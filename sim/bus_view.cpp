/*
 * Brackets a simulator run with its optional bus outputs. Before the run, start() opens the
 * requested files and attaches a VcdTrace, which then receives the line changes from the machine.
 * After it, finish() ends the capture and formats the command logs the parts gathered themselves.
 * The timing summary reads those same logs, so it works with neither output requested.
 */
#include "sim/bus_view.h"

#include <cerrno>
#include <cstring>

#include "sim/bus_log.h"

namespace sim {

bool BusView::start(Machine &m, const BusViewOptions &opts, std::string &error)
{
    opts_ = opts;
    // Both files are opened before the run, so a run whose log could not be
    // written is refused rather than done and then half reported.
    if (!opts_.bus_log.empty()) {
        log_file_.open(opts_.bus_log, std::ios::out | std::ios::trunc);
        if (!log_file_) {
            error = opts_.bus_log + ": " + std::strerror(errno);
            return false;
        }
    }
    if (opts_.trace.empty()) return true;
    trace_file_.open(opts_.trace, std::ios::out | std::ios::trunc);
    if (!trace_file_) {
        error = opts_.trace + ": " + std::strerror(errno);
        return false;
    }
    // Built last, as its constructor already writes to the open stream and registers with the
    // machine.
    trace_ = std::make_unique<VcdTrace>(m, trace_file_);
    return true;
}

bool BusView::finish(Machine &m, std::string &error)
{
    if (trace_) {
        trace_->finish();
        // Destroyed before the file closes, because the trace writes through a reference to that
        // stream.
        trace_.reset();
        trace_file_.close();
        // Closing flushes buffered output, so this test also catches a write that fails only then.
        if (!trace_file_) {
            error = opts_.trace + ": write failed";
            return false;
        }
    }
    if (!opts_.bus_log.empty()) {
        std::vector<BusLogPart> parts;
        for (const BenchAdapter &a : bench_adapters(m))
            if (a.part != nullptr) parts.push_back({a.number, a.part});
        log_file_ << format_bus_log(parts);
        log_file_.close();
        if (!log_file_) {
            error = opts_.bus_log + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

// Picks the earliest Timing entry across all parts; on equal times the lower adapter number wins,
// as adapters come in ascending order.
std::string BusView::first_violation(Machine &m) const
{
    const EepromCommand *first = nullptr;
    unsigned first_adapter = 0;
    uint64_t total = 0;
    for (const BenchAdapter &a : bench_adapters(m)) {
        if (a.part == nullptr || a.part->timing_violations() == 0) continue;
        total += a.part->timing_violations();
        for (const EepromCommand &c : a.part->commands()) {
            if (c.kind != EepromCommand::Kind::Timing) continue;
            if (first == nullptr || c.t_ns < first->t_ns) {
                first = &c;
                first_adapter = a.number;
            }
            // Each log is in time order, so a part's first Timing entry is its only candidate.
            break;
        }
    }
    if (first == nullptr) return {};
    std::string s = "adapter " + std::to_string(first_adapter) + " at " + format_ms(first->t_ns) + ": " + first->detail;
    // Three violations in total read as ", and 2 more".
    if (total > 1) s += ", and " + std::to_string(total - 1) + " more";
    return s;
}

}  // namespace sim
