// Opening a file for reading only when it is a regular file.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>

struct CFileCloser
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using CFilePtr = std::unique_ptr<std::FILE, CFileCloser>;

// The reason OpenRegularFile gives for a file that exists but is neither a regular file nor a folder.
inline constexpr int NOT_REGULAR_FILE = -1;

// Opens a regular file for reading with the fopen mode given. Anything else (a directory, a pipe, a
// device) counts as a file that cannot be opened: a pipe or a terminal would block the window thread, a
// device may never end. Returns nullptr when the file cannot be opened; then `error`, if given, tells
// why: the system's error number, EISDIR for a folder, or NOT_REGULAR_FILE.
CFilePtr OpenRegularFile(const std::filesystem::path& path, const char* mode, int* error = nullptr);
