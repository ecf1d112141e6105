#pragma once
// The start-up lists in memory, for tests: both values as a test states
// them, the running executable's path, and refusals on chosen calls.
#include <map>
#include <optional>
#include <set>
#include <string>

#include "winapi/startup_entry.h"

namespace veilon::winapi {

class SimStartupRegistry : public StartupRegistry {
public:
    std::optional<std::string> run;                    // the Run value, if any
    std::optional<std::vector<std::uint8_t>> approved; // the StartupApproved value
    std::string executable = "C:\\Tools\\Veilon\\veilon.exe";
    // Calls answered with ERROR_ACCESS_DENIED, by name ("WriteRunValue", ...).
    std::set<std::string> refused;
    // Every call made, by name, in order.
    std::vector<std::string> calls;

    std::uint32_t ReadRunValue(const std::string& name, std::string& data) override;
    std::uint32_t WriteRunValue(const std::string& name, const std::string& data) override;
    std::uint32_t DeleteRunValue(const std::string& name) override;
    std::uint32_t ReadApprovedValue(const std::string& name,
                                    std::vector<std::uint8_t>& data) override;
    std::uint32_t DeleteApprovedValue(const std::string& name) override;
    std::string ExecutablePath() override { return executable; }

private:
    // Records the call; answers the refusal, or 0 to go on.
    std::uint32_t called(const char* call, const std::string& name);
};

} // namespace veilon::winapi
