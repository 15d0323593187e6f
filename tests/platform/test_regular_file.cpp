// Opening files for reading: only a regular file opens; a folder, a FIFO, a device or a missing file
// does not, and each says why.
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/regular_file.h"

TEST(RegularFile, OnlyARegularFileOpens)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vek-regular-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "file.txt") << "text";
    // A FIFO without a writer: a blocking open would never return.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);

    int error = 12345;
    const CFilePtr file = OpenRegularFile(dir / "file.txt", "r", &error);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(error, 0);
    char text[8] = {};
    EXPECT_EQ(std::fread(text, 1, sizeof text, file.get()), 4u);
    EXPECT_STREQ(text, "text");

    const struct
    {
        std::filesystem::path path;
        int error;
    } refused[] = {
        {dir, EISDIR},
        {dir / "fifo", NOT_REGULAR_FILE},
        {"/dev/null", NOT_REGULAR_FILE},
        {dir / "missing", ENOENT},
        {dir / "file.txt" / "below", ENOTDIR},
    };
    for (const auto& r : refused)
    {
        SCOPED_TRACE(r.path.string());
        EXPECT_EQ(OpenRegularFile(r.path, "r"), nullptr);
        error = 0;
        EXPECT_EQ(OpenRegularFile(r.path, "r", &error), nullptr);
        EXPECT_EQ(error, r.error);
    }

    std::filesystem::remove_all(dir);
}
