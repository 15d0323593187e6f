// Checking and reading an input file; the checks look at the file itself, never through a FIFO's open.
#include "toolchain/input_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

std::string SizeText(std::uintmax_t bytes)
{
    return std::to_string(bytes >> 20) + " MiB";
}

std::string OpenFailure(const fs::path& path, int error)
{
    if (error == ENOENT)
        return ShownPath(path) + " gibt es nicht.";
    return ShownPath(path) + " kann nicht gelesen werden: " + std::strerror(error) + ".";
}

// Checks the open file's own kind and size, so that what is checked is what is read.
std::string CheckOpened(const fs::path& path, int fd)
{
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return OpenFailure(path, errno);
    if (S_ISDIR(info.st_mode))
        return ShownPath(path) + " ist ein Ordner, keine Datei.";
    if (!S_ISREG(info.st_mode))
        return ShownPath(path) + " ist keine gewöhnliche Datei.";
    if (static_cast<std::uintmax_t>(info.st_size) > MAX_INPUT_FILE_BYTES)
        return ShownPath(path) + " ist zu groß (" + SizeText(static_cast<std::uintmax_t>(info.st_size)) +
               ", höchstens " + SizeText(MAX_INPUT_FILE_BYTES) + ").";
    return {};
}

// Opens without waiting for a writer of a FIFO; the check then refuses it.
int OpenForReading(const fs::path& path)
{
    return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

} // namespace

std::string ShownPath(const fs::path& path)
{
    std::error_code error;
    fs::path shown = fs::absolute(path, error);
    if (error || path.empty())
        shown = path;
    return "„" + shown.lexically_normal().string() + "“";
}

std::string CheckInputFile(const fs::path& path)
{
    const int fd = OpenForReading(path);
    if (fd < 0)
        return OpenFailure(path, errno);
    std::string failure = CheckOpened(path, fd);
    ::close(fd);
    return failure;
}

std::optional<std::string> ReadInputFile(const fs::path& path, std::string* failure)
{
    const int fd = OpenForReading(path);
    if (fd < 0)
    {
        *failure = OpenFailure(path, errno);
        return std::nullopt;
    }
    *failure = CheckOpened(path, fd);
    std::string text;
    if (failure->empty())
    {
        // A regular file: reads block as usual again. The size limit holds also for a file that grows.
        ::fcntl(fd, F_SETFL, 0);
        char buffer[65536];
        for (;;)
        {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
            {
                *failure = OpenFailure(path, errno);
                break;
            }
            if (n == 0)
                break;
            text.append(buffer, static_cast<std::size_t>(n));
            if (text.size() > MAX_INPUT_FILE_BYTES)
            {
                *failure =
                    ShownPath(path) + " ist zu groß (höchstens " + SizeText(MAX_INPUT_FILE_BYTES) + ").";
                break;
            }
        }
    }
    ::close(fd);
    if (!failure->empty())
        return std::nullopt;
    return text;
}

std::vector<std::string_view> TextLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t begin = 0;
    while (begin < text.size())
    {
        std::size_t end = text.find('\n', begin);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(begin, end - begin);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        begin = end + 1;
    }
    return lines;
}
