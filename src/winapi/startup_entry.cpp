/*
 * Reads and changes the sign-in entry through the StartupRegistry passed in, keeping no state
 * between calls. Reading takes the program out of the entry's command line, compares it with the
 * running executable, and only on a match looks at Settings' mark. Switching on writes the entry
 * first, then clears that mark, and restores the earlier entry if clearing fails.
 */
#include "winapi/startup_entry.h"

namespace veilon::winapi {

namespace {
// Folds ASCII letters only: other UTF-8 bytes must match exactly.
char folded(char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
    if (c == '/') return '\\';
    return c;
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Settings writes a first byte with the low bit set for an entry it switched off.
bool switchedOff(StartupRegistry& registry) {
    // A missing, unreadable or empty value counts as not switched off; a first byte of 3 counts as
    // off, 2 does not.
    std::vector<std::uint8_t> approved;
    return registry.ReadApprovedValue(kStartupValueName, approved) == StartupRegistry::kSuccess &&
           !approved.empty() && (approved[0] & 1) != 0;
}
} // namespace

std::string startedProgram(const std::string& commandLine) {
    const std::string line = trimmed(commandLine);
    if (!line.empty() && line[0] == '"') {
        const auto end = line.find('"', 1);
        // For "C:\v.exe" -x the closing quote is at 9, so 8 characters from 1 are kept; without a
        // closing quote, the whole rest is.
        return line.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    }
    return line.substr(0, line.find(' '));
}

bool samePath(const std::string& a, const std::string& b) {
    if (a.size() != b.size() || a.empty()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (folded(a[i]) != folded(b[i])) return false;
    return true;
}

StartupState readStartupState(StartupRegistry& registry) {
    std::string entry;
    if (registry.ReadRunValue(kStartupValueName, entry) != StartupRegistry::kSuccess)
        return StartupState::Off;
    // Checked before the mark, so another copy's entry reads as OtherCopy even when switched off.
    if (!samePath(startedProgram(entry), registry.ExecutablePath())) return StartupState::OtherCopy;
    return switchedOff(registry) ? StartupState::TurnedOffInSettings : StartupState::On;
}

bool setStartWithWindows(StartupRegistry& registry, bool on) {
    if (!on) {
        // An entry already gone counts as success; Settings' mark is left alone.
        const std::uint32_t result = registry.DeleteRunValue(kStartupValueName);
        return result == StartupRegistry::kSuccess || result == StartupRegistry::kNotFound;
    }
    std::string previous;
    const bool hadEntry =
        registry.ReadRunValue(kStartupValueName, previous) == StartupRegistry::kSuccess;
    if (registry.WriteRunValue(kStartupValueName, "\"" + registry.ExecutablePath() + "\"") !=
        StartupRegistry::kSuccess)
        return false;
    if (!switchedOff(registry)) return true;
    // Without Settings' mark the entry counts as switched on.
    const std::uint32_t cleared = registry.DeleteApprovedValue(kStartupValueName);
    if (cleared == StartupRegistry::kSuccess || cleared == StartupRegistry::kNotFound) return true;
    // Half done is not done: the entry goes back to what it was.
    if (hadEntry)
        registry.WriteRunValue(kStartupValueName, previous);
    else
        registry.DeleteRunValue(kStartupValueName);
    return false;
}

} // namespace veilon::winapi
