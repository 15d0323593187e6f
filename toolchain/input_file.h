// Reading a student's file whole: only a regular file (a FIFO would block, a device never end), and only
// up to a size that no program of a 64 KiB machine comes near.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Far above any source, HEX or symbol file of a 64 KiB program, far below what would strain the memory.
inline constexpr std::uintmax_t MAX_INPUT_FILE_BYTES = 16u << 20;

// A path as the user reads it in a message: absolute, in quotation marks.
std::string ShownPath(const std::filesystem::path& path);

// Why the file cannot be read as an input (German, one sentence), or empty when it is a readable regular
// file of at most MAX_INPUT_FILE_BYTES.
std::string CheckInputFile(const std::filesystem::path& path);

// The lines of a text, without their line ends (a line feed, or a carriage return and a line feed).
std::vector<std::string_view> TextLines(std::string_view text);

// The whole file, or nullopt with `failure` set to the German sentence.
std::optional<std::string> ReadInputFile(const std::filesystem::path& path, std::string* failure);
