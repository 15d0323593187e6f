// Opening a file for reading only when it is a regular file, on POSIX.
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
