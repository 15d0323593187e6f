// Opening a file for reading only when it is a regular file, and replacing one whole.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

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

// Replaces the file at `path` with `count` bytes only once they are written completely: a new file beside
// it is written, synced and renamed over it, and an existing file keeps its permissions. Returns 0, or why
// not: the system's error of the first step that failed, EISDIR for a folder, NOT_REGULAR_FILE for anything
// else that is no regular file. Nothing is left behind on failure.
int ReplaceFile(const std::filesystem::path& path, const void* bytes, std::size_t count);

// A path as the user reads it in a message: absolute and normalised, in German quotation marks.
std::string QuotedPath(const std::filesystem::path& path);
