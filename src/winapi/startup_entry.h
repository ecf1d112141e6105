#pragma once
// Starting with Windows: the user's entry in Windows' own list of programs
// to start at sign-in, and whether Settings' "Startup apps" page has switched
// it off. The program keeps nothing of its own: this list is Windows', and
// the user sees and changes it in Settings too.
#include <cstdint>
#include <string>
#include <vector>

namespace veilon::winapi {

// The registry values behind it, for the current user. Each call answers a
// Win32 error code: ERROR_SUCCESS (0), ERROR_FILE_NOT_FOUND (2) when the value
// is not there, anything else when Windows refused (a policy, a read-only key).
class StartupRegistry {
public:
    static constexpr std::uint32_t kSuccess = 0;
    static constexpr std::uint32_t kNotFound = 2;
    virtual ~StartupRegistry() = default;
    // HKCU\Software\Microsoft\Windows\CurrentVersion\Run: a command line (UTF-8).
    virtual std::uint32_t ReadRunValue(const std::string& name, std::string& data) = 0;
    virtual std::uint32_t WriteRunValue(const std::string& name, const std::string& data) = 0;
    virtual std::uint32_t DeleteRunValue(const std::string& name) = 0;
    // HKCU\...\CurrentVersion\Explorer\StartupApproved\Run: what the Startup
    // apps page set for the entry of the same name (binary).
    virtual std::uint32_t ReadApprovedValue(const std::string& name,
                                            std::vector<std::uint8_t>& data) = 0;
    virtual std::uint32_t DeleteApprovedValue(const std::string& name) = 0;
    // The full path of the running executable (UTF-8).
    virtual std::string ExecutablePath() = 0;
};

// The name of Veilon's entry in both lists.
inline constexpr const char* kStartupValueName = "Veilon";

inline constexpr const char* kStartWithWindowsCaption = "Start with Windows";
inline constexpr const char* kTurnedOffCaption = "Start with Windows (turned off in Settings)";
inline constexpr const char* kStartupRefusedMessage =
    "Windows did not let Veilon change its start-up entry; nothing was changed.";

enum class StartupState {
    Off,                 // no entry
    On,                  // the entry starts this veilon.exe
    OtherCopy,           // the entry starts a veilon.exe in another folder
    TurnedOffInSettings, // the entry starts this one, but Settings switched it off
};

// The program an entry's command line starts: the quoted path, or the text
// up to the first blank.
std::string startedProgram(const std::string& commandLine);
// Whether two paths name the same file as Windows compares them (case and
// slashes aside).
bool samePath(const std::string& a, const std::string& b);

StartupState readStartupState(StartupRegistry& registry);
// On: the entry starts this executable, and is switched on in Settings again
// (an entry of another copy is replaced). Off: the entry goes. Answers false
// when Windows refused; whatever was written is then undone.
bool setStartWithWindows(StartupRegistry& registry, bool on);

} // namespace veilon::winapi
