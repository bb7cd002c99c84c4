// Measures how long one unit of Delay lasts on this machine, with the real
// port backend: Delay(1000) once, and Delay(5) a thousand times (the length
// the serial clock phases use, where the clock reads weigh most). It also
// times the port 0x80 writes alone, to show how much the clock floor adds.
#include <chrono>
#include <cstdio>

#include "hw/hw.h"
#include "hw/port.h"

int main()
{
    if (port::open().refusal != port::Refusal::None) {
        std::fprintf(stderr, "delay_probe: no access to port 0x80\n");
        return 1;
    }
    using clock = std::chrono::steady_clock;
    using ns = std::chrono::nanoseconds;

    auto t0 = clock::now();
    Delay(1000);
    long long long_ns = std::chrono::duration_cast<ns>(clock::now() - t0).count();

    t0 = clock::now();
    for (int i = 0; i < 1000; ++i) Delay(5);
    long long short_ns = std::chrono::duration_cast<ns>(clock::now() - t0).count();

    t0 = clock::now();
    for (int i = 0; i < 1000 * delaytimes; ++i) port::out8(0x80, 0);
    long long raw_ns = std::chrono::duration_cast<ns>(clock::now() - t0).count();

    std::printf("delay-unit-ns long=%lld short=%lld port80-only=%lld\n", long_ns / 1000, short_ns / 5000,
                raw_ns / 1000);
    return 0;
}
