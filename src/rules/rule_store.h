#pragma once

// The table of saved window rules and its store file savewnds.dat: a headerless
// run of 432-byte records in rule order, rewritten whole after every change.

#include "rules/saved_window.h"
#include "winapi/files.h"

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace veilon::rules {

inline constexpr int32_t MaxSavedWindows = 101;
inline constexpr const char* StoreFileName = "savewnds.dat";

// what() is the text shown to the user, without the closing full stop.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The text for a failed file operation.
std::string store_error_text(const winapi::FileStatus& status);

enum class DecodeOutcome {
    Complete,         // whole records only, at most MaxSavedWindows of them
    EndsInsideRecord, // trailing bytes of a partial record were ignored, or there were no bytes
    TooManyRecords,   // more records than the table holds; the rest are held back
};

class RuleTable {
public:
    // Rules in use are slots 0 to SavedCount - 1; the content of the others has no meaning.
    std::array<TSavedWindow, MaxSavedWindows> SavedWindows{};
    int32_t SavedCount = 0;

    // No slot left for another rule.
    bool full() const { return SavedCount >= MaxSavedWindows; }

    // Whole records found after the table's last slot, kept byte for byte so a
    // save does not lose them. They are written after the table's rules.
    const std::vector<uint8_t>& held_back() const { return held_back_; }

    // Fills the table from the content of a store file. Never fails: the
    // outcome says what the loader has to report.
    DecodeOutcome decode(std::span<const uint8_t> content);

    // The content of the store file: the rules in use, then the held-back records.
    std::vector<uint8_t> encode() const;

    // `directory` ends with its separator, as executable_directory() returns it.
    // A missing file means no rules. Any failure raises StoreError after the
    // records read whole are in the table; the file is never changed.
    void load(const std::string& directory,
              winapi::FileSystem& files = winapi::platform_file_system());

    // Replaces the file with encode() in one step, so a failure leaves the
    // previous file as it was; removes the file when there is nothing to store.
    void save(const std::string& directory,
              winapi::FileSystem& files = winapi::platform_file_system());

private:
    std::vector<uint8_t> held_back_;
};

} // namespace veilon::rules
