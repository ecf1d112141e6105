/*
 * Turns the rule table into the store file's bytes and back, and moves those bytes through a
 * FileSystem. Loading reads the file whole, decodes as many records as the table holds, keeps any
 * further whole records as raw bytes, and only then reports a failure. Saving encodes the rules in
 * use followed by those raw records and swaps the result in through a temporary file. File
 * failures reach the caller as StoreError, with their text made in one place.
 */
#include "rules/rule_store.h"

#include <algorithm>
#include <memory>

namespace veilon::rules {

namespace {

using winapi::FileFault;
using winapi::FileStatus;

constexpr const char* TemporarySuffix = ".tmp";

// Where a missing directory or a malformed name leaves no file to read or delete.
bool names_no_file(const FileStatus& status) {
    return status.fault == FileFault::NotFound || status.fault == FileFault::InvalidName;
}

[[noreturn]] void fail(const FileStatus& status) {
    throw StoreError(store_error_text(status));
}

} // namespace

std::string store_error_text(const FileStatus& status) {
    switch (status.fault) {
    case FileFault::NotFound:
        return "File not found";
    case FileFault::InvalidName:
        return "Invalid filename";
    case FileFault::AccessDenied:
        return "File access denied";
    case FileFault::TooManyOpenFiles:
        return "Too many open files";
    case FileFault::DiskFull:
        return "Disk full";
    case FileFault::None:
    case FileFault::Other:
        break;
    }
    // A fault without a text of its own shows its number: code 5 gives "I/O error 5".
    return "I/O error " + std::to_string(status.code);
}

DecodeOutcome RuleTable::decode(std::span<const uint8_t> content) {
    SavedCount = 0;
    held_back_.clear();

    // 103 records are 44496 bytes: 101 go into the table and the last two, 864 bytes, into
    // held_back_.
    const std::size_t whole = content.size() / SavedWindowRecordSize;
    const std::size_t loaded = std::min<std::size_t>(whole, MaxSavedWindows);
    for (std::size_t i = 0; i < loaded; ++i) {
        SavedWindows[i] = decode_saved_window(
            content.subspan(i * SavedWindowRecordSize).first<SavedWindowRecordSize>());
        // The count follows each finished slot, so it never covers one that was not filled.
        SavedCount = static_cast<int32_t>(i + 1);
    }

    if (whole > loaded) {
        // A partial record after them is dropped, as it is anywhere else.
        held_back_.assign(content.begin() + loaded * SavedWindowRecordSize,
                          content.begin() + whole * SavedWindowRecordSize);
        return DecodeOutcome::TooManyRecords;
    }
    // Empty content counts as broken off, so an existing file of no bytes makes load() throw,
    // unlike a missing one.
    if (content.empty() || content.size() % SavedWindowRecordSize != 0)
        return DecodeOutcome::EndsInsideRecord;
    return DecodeOutcome::Complete;
}

std::vector<uint8_t> RuleTable::encode() const {
    // SavedCount is a public field; the clamp keeps the loop inside the array whatever it holds.
    const auto count = static_cast<std::size_t>(std::clamp(SavedCount, 0, MaxSavedWindows));
    std::vector<uint8_t> content;
    content.reserve(count * SavedWindowRecordSize + held_back_.size());
    for (std::size_t i = 0; i < count; ++i) {
        const SavedWindowRecord record = encode_saved_window(SavedWindows[i]);
        content.insert(content.end(), record.begin(), record.end());
    }
    // With one of 101 rules deleted and two records held back, the next load finds 102: one moves
    // into the free slot and one stays held back.
    content.insert(content.end(), held_back_.begin(), held_back_.end());
    return content;
}

void RuleTable::load(const std::string& directory, winapi::FileSystem& files) {
    SavedCount = 0;
    held_back_.clear();

    std::vector<uint8_t> content;
    const FileStatus status = files.read_all(directory + StoreFileName, content);
    if (!status.ok() && names_no_file(status) && content.empty()) return;

    // Whatever was read whole stays loaded, even when the read broke off.
    const DecodeOutcome outcome = decode(content);
    // A read error is reported ahead of the decode outcome, which may only be its consequence.
    if (!status.ok()) fail(status);

    switch (outcome) {
    case DecodeOutcome::Complete:
        return;
    case DecodeOutcome::EndsInsideRecord:
        throw StoreError("Read beyond end of file");
    case DecodeOutcome::TooManyRecords: {
        const std::size_t total =
            static_cast<std::size_t>(SavedCount) + held_back_.size() / SavedWindowRecordSize;
        throw StoreError(std::string(StoreFileName) + " holds " + std::to_string(total) +
                         " rules; only the first " + std::to_string(MaxSavedWindows) + " are used");
    }
    }
}

void RuleTable::save(const std::string& directory, winapi::FileSystem& files) {
    const std::string path = directory + StoreFileName;
    const std::vector<uint8_t> content = encode();

    // An empty file would fail the next load, so no rules are stored as no file. A file already
    // gone is no failure here.
    if (content.empty()) {
        const FileStatus status = files.remove(path);
        if (!status.ok() && !names_no_file(status)) fail(status);
        return;
    }

    // The new content goes to a file beside the old one and replaces it only
    // once it is wholly on disk, so a failed write never costs the old rules.
    const std::string temporary = path + TemporarySuffix;
    std::unique_ptr<winapi::WritableFile> file;
    FileStatus status = files.create(temporary, file);
    if (!status.ok()) fail(status);

    // Ends by throwing, so the steps below run only after success. The file object goes first, as
    // Windows may refuse to delete an open file; the removal's own result is ignored so that the
    // first cause is reported.
    auto discard = [&](const FileStatus& cause) {
        file.reset();
        files.remove(temporary);
        fail(cause);
    };

    std::size_t written = 0;
    status = file->write(content.data(), content.size(), written);
    if (!status.ok()) discard(status);
    // A write that reports success but takes fewer bytes than given is treated as a full disk.
    if (written < content.size()) discard(FileStatus{FileFault::DiskFull, 0});

    status = file->sync_and_close();
    if (!status.ok()) discard(status);

    status = files.replace(temporary, path);
    if (!status.ok()) discard(status);
}

} // namespace veilon::rules
