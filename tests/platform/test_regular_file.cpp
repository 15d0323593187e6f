// Opening files for reading: only a regular file opens; a folder, a FIFO or a missing file does not.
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

    const CFilePtr file = OpenRegularFile(dir / "file.txt", "r");
    ASSERT_NE(file, nullptr);
    char text[8] = {};
    EXPECT_EQ(std::fread(text, 1, sizeof text, file.get()), 4u);
    EXPECT_STREQ(text, "text");
    EXPECT_EQ(OpenRegularFile(dir, "r"), nullptr);
    EXPECT_EQ(OpenRegularFile(dir / "fifo", "r"), nullptr);
    EXPECT_EQ(OpenRegularFile(dir / "missing", "r"), nullptr);

    std::filesystem::remove_all(dir);
}
