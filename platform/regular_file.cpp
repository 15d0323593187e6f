// Opening a file for reading only when it is a regular file, and replacing one whole, on POSIX.
#include "platform/regular_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

CFilePtr OpenRegularFile(const std::filesystem::path& path, const char* mode, int* error)
{
    int reason = 0;
    if (!error)
        error = &reason;
    *error = 0;
    // Opened without blocking, so that a FIFO without a writer does not hang the open itself.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
    {
        // ENXIO: a socket, or a device with nothing behind it.
        *error = errno == ENXIO ? NOT_REGULAR_FILE : errno;
        return nullptr;
    }
    struct stat status = {};
    if (::fstat(fd, &status) != 0)
        *error = errno;
    else if (S_ISDIR(status.st_mode))
        *error = EISDIR;
    else if (!S_ISREG(status.st_mode))
        *error = NOT_REGULAR_FILE;
    if (*error != 0)
    {
        ::close(fd);
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* file = ::fdopen(fd, mode);
    if (!file)
    {
        *error = errno;
        ::close(fd);
    }
    return CFilePtr(file);
}

namespace
{

// Creates a new file beside `target` for its replacement, with the permissions a new file gets; its name
// goes to `name`. -1 (errno set) when none can be created.
int CreateScratchFile(const std::filesystem::path& target, std::string& name)
{
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        // ".NAME.PID.ATTEMPT.tmp", appended piece by piece: a literal put in front of a temporary string
        // makes g++ 12 at -O3 warn of an overlapping copy that cannot happen.
        std::string scratch = ".";
        scratch.append(target.filename().string())
            .append(".")
            .append(std::to_string(::getpid()))
            .append(".")
            .append(std::to_string(attempt))
            .append(".tmp");
        name = (target.parent_path() / scratch).string();
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

} // namespace

int ReplaceFile(const std::filesystem::path& path, const void* bytes, std::size_t count)
{
    struct stat status = {};
    const bool exists = !path.empty() && ::stat(path.c_str(), &status) == 0;
    if (path.empty())
        return ENOENT;
    if (exists && S_ISDIR(status.st_mode))
        return EISDIR;
    if (exists && !S_ISREG(status.st_mode))
        return NOT_REGULAR_FILE;
    std::string scratch;
    const int fd = CreateScratchFile(path, scratch);
    if (fd < 0)
        return errno;
    int error = 0;
    const auto* data = static_cast<const unsigned char*>(bytes);
    std::size_t written = 0;
    while (error == 0 && written < count)
    {
        const ssize_t n = ::write(fd, data + written, count - written);
        if (n < 0 && errno != EINTR)
            error = errno;
        else if (n > 0)
            written += static_cast<std::size_t>(n);
    }
    if (error == 0 && exists && ::fchmod(fd, status.st_mode & 07777) != 0)
        error = errno;
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(scratch.c_str(), path.c_str()) != 0)
        error = errno;
    if (error != 0)
        ::unlink(scratch.c_str());
    return error;
}

std::string QuotedPath(const std::filesystem::path& path)
{
    std::error_code error;
    std::filesystem::path shown = std::filesystem::absolute(path, error);
    if (error || path.empty())
        shown = path;
    std::string text = "„";
    return text.append(shown.lexically_normal().string()).append("“");
}
