// Where the firmware that comes with the program lies: beside an installed executable, or in a build tree.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The folder of the running executable, from /proc/self/exe with every link resolved; an empty path when
// the system does not tell.
std::filesystem::path ExecutableDirectory();

// The folders of the bundled firmware for an executable in `exeDir`, in the order they are searched:
//   <exeDir>/../share/vektrainer/firmware   the installed firmware (bin/ and share/ under one prefix)
//   <exeDir>/../firmware                    the build tree's firmware, for build/app and build/runner
// The paths are lexically normal; none of them need exist. An empty `exeDir` gives no folders.
std::vector<std::filesystem::path> BundledFirmwareDirectories(const std::filesystem::path& exeDir);

// The folders that power-on searches for a firmware file, in order: the current folder (an empty path),
// then BundledFirmwareDirectories(exeDir). The current folder always comes first, so a ROM image there
// replaces the bundled one.
std::vector<std::filesystem::path> FirmwareSearchPath(const std::filesystem::path& exeDir);

// The path of `name` in the first of `directories` that holds a regular file (or a link to one) of that
// name; an empty directory stands for the current folder and gives a path relative to it. nullopt when no
// folder holds it. Only names the folders' entries: it never opens a file.
std::optional<std::filesystem::path> FindFirmwareFile(std::string_view name,
                                                      const std::vector<std::filesystem::path>& directories);

// The file name of the demo program among the bundled firmware.
inline constexpr const char* BUNDLED_DEMO_PROGRAM = "demo.hex";

// The program file for a command line that names none: `preferred` (a plain file name) where the current
// folder holds it, otherwise the bundled demo program from BundledFirmwareDirectories(exeDir), otherwise
// `preferred` all the same, so that power-on reports it missing.
std::filesystem::path DefaultProgramFile(std::string_view preferred, const std::filesystem::path& exeDir);

// The folders as the user reads them in a message: absolute where the current folder is known (an empty
// path is the current folder itself), separated by ", ".
std::string DescribeFirmwareDirectories(const std::vector<std::filesystem::path>& directories);
