/*
 * Passes file operations through to the platform file system and returns a preset fault wherever
 * the matching optional is set. Reads are cut and failed after the real read, while create,
 * replace and remove fail before touching the disk. A successful create wraps the real file in a
 * writer that consults the same settings at each call, so a test can change them while a file is
 * open.
 */
#pragma once

#include "winapi/files.h"

#include <algorithm>
#include <optional>

namespace veilon::rules_test {

// The real file system, with chosen steps made to fail. A limited write really
// puts its first bytes on disk before failing, as a full disk would.
class FaultyFiles : public winapi::FileSystem {
public:
    std::optional<winapi::FileStatus> create_fault;
    std::optional<std::size_t> write_limit;
    winapi::FileStatus write_fault; // after write_limit bytes; None means a short write
    std::optional<winapi::FileStatus> sync_fault;
    std::optional<winapi::FileStatus> replace_fault;
    std::optional<winapi::FileStatus> remove_fault;
    std::optional<std::size_t> read_limit;
    winapi::FileStatus read_fault; // after read_limit bytes

    // With read_limit 4, a 10-byte file yields its first 4 bytes and read_fault; a file of 4 bytes
    // or fewer comes back whole with the real status.
    winapi::FileStatus read_all(const std::string& path, std::vector<uint8_t>& content) override {
        const winapi::FileStatus status = real_.read_all(path, content);
        if (!status.ok() || !read_limit || content.size() <= *read_limit) return status;
        content.resize(*read_limit);
        return read_fault;
    }

    winapi::FileStatus create(const std::string& path,
                              std::unique_ptr<winapi::WritableFile>& file) override {
        if (create_fault) return *create_fault;
        const winapi::FileStatus status = real_.create(path, file);
        if (status.ok()) file = std::make_unique<Writer>(std::move(file), *this);
        return status;
    }

    winapi::FileStatus replace(const std::string& from, const std::string& to) override {
        return replace_fault ? *replace_fault : real_.replace(from, to);
    }

    winapi::FileStatus remove(const std::string& path) override {
        return remove_fault ? *remove_fault : real_.remove(path);
    }

private:
    // Keeps a reference to its FaultyFiles, which must therefore outlive each file it created.
    class Writer : public winapi::WritableFile {
    public:
        Writer(std::unique_ptr<winapi::WritableFile> real, FaultyFiles& owner)
            : real_(std::move(real)), owner_(owner) {}

        winapi::FileStatus write(const uint8_t* data, std::size_t size,
                                 std::size_t& written) override {
            if (!owner_.write_limit) return real_->write(data, size, written);
            // The limit applies to each call separately, not to the file's total: with a limit of
            // 4, two writes of 3 bytes both succeed.
            const std::size_t allowed = std::min(size, *owner_.write_limit);
            const winapi::FileStatus status = real_->write(data, allowed, written);
            if (!status.ok() || allowed == size) return status;
            return owner_.write_fault;
        }

        winapi::FileStatus sync_and_close() override {
            // The real close runs even when a fault is set, so the file handle is not left open.
            const winapi::FileStatus status = real_->sync_and_close();
            return owner_.sync_fault ? *owner_.sync_fault : status;
        }

    private:
        std::unique_ptr<winapi::WritableFile> real_;
        FaultyFiles& owner_;
    };

    winapi::FileSystem& real_ = winapi::platform_file_system();
};

} // namespace veilon::rules_test
