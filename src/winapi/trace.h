#pragma once
// Timing one window's path through Veilon (bench/announce-latency-wine
// --timeline): when the environment names a file in VEILON_TRACE_FILE, each
// step writes "milliseconds step window" to it, on the clock of
// QueryPerformanceCounter; otherwise a step costs one test of a flag.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace veilon::winapi {

class Trace {
public:
    static bool on() { return file() != nullptr; }
    static void step(const char* what, std::uint32_t window) {
        std::FILE* f = file();
        if (!f) return;
        const double ms = std::chrono::duration<double, std::milli>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
        static std::mutex mutex;
        std::lock_guard lock(mutex);
        std::fprintf(f, "%.3f %s %u\n", ms, what, window);
        std::fflush(f);
    }

private:
    static std::FILE* file() {
        static std::FILE* const f = [] {
            const char* name = std::getenv("VEILON_TRACE_FILE");
            return name && *name ? std::fopen(name, "w") : nullptr;
        }();
        return f;
    }
};

} // namespace veilon::winapi
