/*
 * Implements the whole-file operations with POSIX calls and sorts errno values into the program's
 * fault kinds. A file opened by create() is written through the returned object and finished with
 * sync_and_close(); replace() can then put it in place of the old one. Failures come back as a
 * FileStatus that also carries the raw errno.
 */
#include "winapi/files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veilon::winapi {

namespace {

// Only Create changes the sorting; Open and Other give the same kinds.
enum class Step { Open, Create, Other };

FileStatus classify(int error, Step step) {
    FileStatus status{FileFault::Other, error};
    switch (error) {
    case ENOENT:
        // Creating cannot miss the file itself, so a missing name means a missing directory.
        status.fault = step == Step::Create ? FileFault::InvalidName : FileFault::NotFound;
        break;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        status.fault = FileFault::InvalidName;
        break;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: // Windows answers a directory in place of a file with access denied
    case ETXTBSY:
        status.fault = FileFault::AccessDenied;
        break;
    case EMFILE:
    case ENFILE:
        status.fault = FileFault::TooManyOpenFiles;
        break;
    case ENOSPC:
    case EDQUOT:
        status.fault = FileFault::DiskFull;
        break;
    default:
        break;
    }
    return status;
}

// Reads errno, so call it straight after the failing call, before a close() can overwrite the
// value.
FileStatus last_error(Step step = Step::Other) {
    return classify(errno, step);
}

class PosixWritableFile : public WritableFile {
public:
    explicit PosixWritableFile(int fd) : fd_(fd) {}
    ~PosixWritableFile() override {
        if (fd_ >= 0) ::close(fd_);
    }

    FileStatus write(const uint8_t* data, std::size_t size, std::size_t& written) override {
        written = 0;
        while (written < size) {
            const ssize_t n = ::write(fd_, data + written, size - written);
            if (n < 0) {
                // A signal arrived before any byte was written, so the same range is tried again.
                if (errno == EINTR) continue;
                return last_error();
            }
            if (n == 0) break; // the caller sees the short count
            written += static_cast<std::size_t>(n);
        }
        return {};
    }

    FileStatus sync_and_close() override {
        // The first error wins: a close() failure is reported only when fsync() succeeded.
        FileStatus status;
        if (::fsync(fd_) != 0) status = last_error();
        // close() may be the first to report a failed delayed write.
        if (::close(fd_) != 0 && status.ok()) status = last_error();
        // Cleared even if close() failed, so the destructor does not close a descriptor number
        // that may by then belong to another file.
        fd_ = -1;
        return status;
    }

private:
    int fd_;
};

class PosixFileSystem : public FileSystem {
public:
    FileStatus read_all(const std::string& path, std::vector<uint8_t>& content) override {
        content.clear();
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return last_error(Step::Open);
        FileStatus status;
        uint8_t buffer[16384];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0) {
                if (errno == EINTR) continue;
                status = last_error();
                break;
            }
            if (n == 0) break;
            content.insert(content.end(), buffer, buffer + n);
        }
        ::close(fd);
        return status;
    }

    FileStatus create(const std::string& path, std::unique_ptr<WritableFile>& file) override {
        file.reset();
        // The mode 0666 is narrowed by the process's umask, and O_CLOEXEC keeps the descriptor out
        // of programs started with exec.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) return last_error(Step::Create);
        file = std::make_unique<PosixWritableFile>(fd);
        return {};
    }

    FileStatus replace(const std::string& from, const std::string& to) override {
        // rename() swaps the name atomically but only within one file system; across two it fails
        // with EXDEV, which is reported as Other.
        if (::rename(from.c_str(), to.c_str()) != 0) return last_error();
        sync_directory_of(to);
        return {};
    }

    FileStatus remove(const std::string& path) override {
        if (::unlink(path.c_str()) != 0) return last_error();
        return {};
    }

private:
    // Makes the rename itself durable. The new content is already on disk and
    // in place, so a failure here is not worth reporting.
    static void sync_directory_of(const std::string& path) {
        const auto slash = path.find_last_of('/');
        // Keeping the slash makes "/rules" give "/" instead of an empty name; a bare file name
        // gives the working directory.
        const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
        const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
};

} // namespace

FileSystem& platform_file_system() {
    static PosixFileSystem files;
    return files;
}

std::string executable_directory() {
    std::string path(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
        if (n < 0) return {};
        // readlink() cuts silently and adds no terminator, so only a result shorter than the
        // buffer is known to be whole: 255 bytes of 256 are accepted, 256 lead to a retry with
        // 512.
        if (static_cast<std::size_t>(n) < path.size()) {
            path.resize(static_cast<std::size_t>(n));
            break;
        }
        path.resize(path.size() * 2); // the link may have been cut; try a larger buffer
    }
    const auto slash = path.find_last_of('/');
    // "/opt/app/veilon" gives "/opt/app/".
    return slash == std::string::npos ? std::string{} : path.substr(0, slash + 1);
}

} // namespace veilon::winapi
