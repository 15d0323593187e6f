// Where the firmware that comes with the program lies: beside an installed executable, or in a build tree.
#include "machine/firmware_dirs.h"

#include <system_error>

#ifndef VEK_FIRMWARE_FROM_BINDIR
#define VEK_FIRMWARE_FROM_BINDIR "../share/vektrainer/firmware"
#endif

namespace fs = std::filesystem;

fs::path ExecutableDirectory()
{
    std::error_code error;
    const fs::path exe = fs::read_symlink("/proc/self/exe", error);
    if (error || !exe.is_absolute())
        return {};
    return exe.parent_path();
}

std::vector<fs::path> BundledFirmwareDirectories(const fs::path& exeDir)
{
    if (exeDir.empty())
        return {};
    // Installed: the build places the firmware under the data folder of the prefix that holds bin/.
    // Build tree: every executable lies one folder below the build's top, beside firmware/.
    return {(exeDir / VEK_FIRMWARE_FROM_BINDIR).lexically_normal(),
            (exeDir / "../firmware").lexically_normal()};
}

std::vector<fs::path> FirmwareSearchPath(const fs::path& exeDir)
{
    std::vector<fs::path> directories{fs::path()};
    for (fs::path& directory : BundledFirmwareDirectories(exeDir))
        directories.push_back(std::move(directory));
    return directories;
}

std::optional<fs::path> FindFirmwareFile(std::string_view name, const std::vector<fs::path>& directories)
{
    // A name with a folder in it would leave the folders searched.
    const fs::path file(name);
    if (name.empty() || file.has_parent_path() || file.is_absolute() || file == "." || file == "..")
        return std::nullopt;
    for (const fs::path& directory : directories)
    {
        const fs::path candidate = directory.empty() ? file : directory / file;
        std::error_code error;
        if (fs::is_regular_file(candidate, error))
            return candidate;
    }
    return std::nullopt;
}

fs::path DefaultProgramFile(std::string_view preferred, const fs::path& exeDir)
{
    if (FindFirmwareFile(preferred, {fs::path()}))
        return fs::path(preferred);
    if (std::optional<fs::path> demo =
            FindFirmwareFile(BUNDLED_DEMO_PROGRAM, BundledFirmwareDirectories(exeDir)))
        return *demo;
    return fs::path(preferred);
}

std::string DescribeFirmwareDirectories(const std::vector<fs::path>& directories)
{
    std::string text;
    for (const fs::path& directory : directories)
    {
        if (!text.empty())
            text += ", ";
        std::error_code error;
        fs::path shown = directory.empty() ? fs::current_path(error) : fs::absolute(directory, error);
        if (error)
            shown = directory.empty() ? fs::path(".") : directory;
        shown = shown.lexically_normal();
        // "/a/b/" reads as "/a/b"; the root stays "/".
        if (shown.filename().empty() && shown.has_relative_path())
            shown = shown.parent_path();
        text += shown.string();
    }
    return text;
}
