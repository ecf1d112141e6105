/*
 * Implements the file interface on Win32 handles, turning each failed call's error code into a
 * FileStatus that keeps the raw code beside a broader fault. The file system object holds no state
 * and is shared by the whole process; a file opened for writing owns its handle until
 * sync_and_close or its destructor closes it. Finding the executable's directory stands apart and
 * reports failure as an empty string.
 */
#include "winapi/files.h"

#include <windows.h>

namespace veilon::winapi {

namespace {

// Codes not listed stay Other, still with their number.
FileStatus classify(DWORD error) {
    FileStatus status{FileFault::Other, static_cast<int>(error)};
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
        status.fault = FileFault::NotFound;
        break;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INVALID_DRIVE:
        status.fault = FileFault::InvalidName;
        break;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
        status.fault = FileFault::AccessDenied;
        break;
    case ERROR_TOO_MANY_OPEN_FILES:
        status.fault = FileFault::TooManyOpenFiles;
        break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        status.fault = FileFault::DiskFull;
        break;
    default:
        break;
    }
    return status;
}

// Must run straight after the failed call, since a later Win32 call may overwrite the thread's
// error code.
FileStatus last_error() {
    return classify(GetLastError());
}

class Win32WritableFile : public WritableFile {
public:
    explicit Win32WritableFile(HANDLE handle) : handle_(handle) {}
    // Closes a file dropped before sync_and_close, with no flush and no status.
    ~Win32WritableFile() override {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }

    FileStatus write(const uint8_t* data, std::size_t size, std::size_t& written) override {
        written = 0;
        while (written < size) {
            const std::size_t left = size - written;
            // WriteFile takes a 32-bit count, so at most 1 GiB goes per call: 2.5 GiB is written
            // as 1, 1 and 0.5.
            const DWORD chunk = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
            DWORD n = 0;
            if (!WriteFile(handle_, data + written, chunk, &n, nullptr)) return last_error();
            if (n == 0) break; // the caller sees the short count
            written += n;
        }
        return {};
    }

    FileStatus sync_and_close() override {
        FileStatus status;
        // A failed flush still closes the handle, and its error wins over one from closing.
        if (!FlushFileBuffers(handle_)) status = last_error();
        if (!CloseHandle(handle_) && status.ok()) status = last_error();
        // Keeps the destructor from closing the handle a second time.
        handle_ = INVALID_HANDLE_VALUE;
        return status;
    }

private:
    HANDLE handle_;
};

class Win32FileSystem : public FileSystem {
public:
    FileStatus read_all(const std::string& path, std::vector<uint8_t>& content) override {
        content.clear();
        // Sharing only reads makes the open fail while another handle has the file open for
        // writing.
        const HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) return last_error();
        FileStatus status;
        uint8_t buffer[16384];
        for (;;) {
            DWORD n = 0;
            if (!ReadFile(handle, buffer, sizeof buffer, &n, nullptr)) {
                // Taken before CloseHandle can change the error; content keeps what was read so
                // far.
                status = last_error();
                break;
            }
            if (n == 0) break;
            content.insert(content.end(), buffer, buffer + n);
        }
        CloseHandle(handle);
        return status;
    }

    FileStatus create(const std::string& path, std::unique_ptr<WritableFile>& file) override {
        file.reset();
        // Empties an existing file at once, and shares it with nobody while open.
        const HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) return last_error();
        file = std::make_unique<Win32WritableFile>(handle);
        return {};
    }

    FileStatus replace(const std::string& from, const std::string& to) override {
        // Without MOVEFILE_COPY_ALLOWED, a move to another volume fails instead of becoming a
        // copy.
        if (!MoveFileExA(from.c_str(), to.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return last_error();
        return {};
    }

    FileStatus remove(const std::string& path) override {
        if (!DeleteFileA(path.c_str())) return last_error();
        return {};
    }
};

} // namespace

FileSystem& platform_file_system() {
    static Win32FileSystem files;
    return files;
}

std::string executable_directory() {
    std::string path(MAX_PATH, '\0');
    for (;;) {
        const DWORD n = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        // A cut name returns the full buffer size, so only a smaller count is whole; the buffer
        // grows 260, 520, 1040.
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2); // the name was cut; try a larger buffer
    }
    const auto separator = path.find_last_of("\\/");
    // Keeps the separator: C:\app\v.exe gives C:\app\, ready for a file name.
    return separator == std::string::npos ? std::string{} : path.substr(0, separator + 1);
}

} // namespace veilon::winapi
