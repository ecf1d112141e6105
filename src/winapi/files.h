#pragma once

// Whole-file operations on the platform's file system, with the system's
// errors sorted into the kinds the program reports. The rule store uses these
// through the FileSystem interface so tests can make any step fail.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace veilon::winapi {

enum class FileFault {
    None,
    NotFound,         // the file itself is missing
    InvalidName,      // a directory on the path is missing, or the name is malformed
    AccessDenied,     // no right to open, create, replace or delete
    TooManyOpenFiles, // no file handle left
    DiskFull,         // no space left for the bytes
    Other,            // any other system error; see FileStatus::code
};

struct FileStatus {
    FileFault fault = FileFault::None;
    int code = 0; // errno on the host, GetLastError() on Windows

    bool ok() const { return fault == FileFault::None; }
};

class WritableFile {
public:
    virtual ~WritableFile() = default; // closes the file if still open

    // Writes all bytes unless a failure stops it; `written` tells how many got out.
    virtual FileStatus write(const uint8_t* data, std::size_t size, std::size_t& written) = 0;

    // Pushes the content to the disk and closes the file.
    virtual FileStatus sync_and_close() = 0;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // Reads the whole file. After a failure part-way, `content` holds what was read.
    virtual FileStatus read_all(const std::string& path, std::vector<uint8_t>& content) = 0;

    // Creates the file, or truncates it, and opens it for writing.
    virtual FileStatus create(const std::string& path, std::unique_ptr<WritableFile>& file) = 0;

    // Puts `from` in place of `to` in one step; `to` may exist.
    virtual FileStatus replace(const std::string& from, const std::string& to) = 0;

    virtual FileStatus remove(const std::string& path) = 0;
};

// The real file system of the running platform.
FileSystem& platform_file_system();

// The directory of the running executable, with its trailing separator;
// empty if the system cannot tell, which leaves paths relative to the
// working directory.
std::string executable_directory();

} // namespace veilon::winapi
