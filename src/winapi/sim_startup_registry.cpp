/*
 * Answers the start-up registry calls from two optional values in memory, where an empty optional
 * stands for a value that does not exist. Each call here goes through called() first, and a
 * non-zero code from it ends the call before run or approved is touched.
 */
#include "winapi/sim_startup_registry.h"

namespace veilon::winapi {

namespace {
constexpr std::uint32_t kAccessDenied = 5;
}

std::uint32_t SimStartupRegistry::called(const char* call, const std::string& name) {
    // Noted before any check, so refused calls and calls for other names are in the list too.
    calls.push_back(call);
    // Only Veilon's own value is there to be asked for in these tests.
    if (name != kStartupValueName) return kNotFound;
    // The name is checked first: another name gives kNotFound even when the call is refused.
    return refused.count(call) ? kAccessDenied : kSuccess;
}

std::uint32_t SimStartupRegistry::ReadRunValue(const std::string& name, std::string& data) {
    if (std::uint32_t e = called("ReadRunValue", name)) return e;
    if (!run) return kNotFound;
    // Written on success only; a failed read leaves the caller's data as it was.
    data = *run;
    return kSuccess;
}

std::uint32_t SimStartupRegistry::WriteRunValue(const std::string& name, const std::string& data) {
    if (std::uint32_t e = called("WriteRunValue", name)) return e;
    run = data;
    return kSuccess;
}

std::uint32_t SimStartupRegistry::DeleteRunValue(const std::string& name) {
    if (std::uint32_t e = called("DeleteRunValue", name)) return e;
    if (!run) return kNotFound;
    run.reset();
    return kSuccess;
}

std::uint32_t SimStartupRegistry::ReadApprovedValue(const std::string& name,
                                                    std::vector<std::uint8_t>& data) {
    if (std::uint32_t e = called("ReadApprovedValue", name)) return e;
    if (!approved) return kNotFound;
    data = *approved;
    return kSuccess;
}

std::uint32_t SimStartupRegistry::DeleteApprovedValue(const std::string& name) {
    if (std::uint32_t e = called("DeleteApprovedValue", name)) return e;
    if (!approved) return kNotFound;
    approved.reset();
    return kSuccess;
}

} // namespace veilon::winapi
