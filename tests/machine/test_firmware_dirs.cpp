// The search for the bundled firmware: the current folder, the installed folder and the build tree's folder.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "machine/firmware_dirs.h"
#include "machine_fixture.h"

namespace fs = std::filesystem;

namespace
{

// A prefix as an install or a build tree lays it out, entered from its home folder:
//   bin/                         the executable's folder
//   share/vektrainer/firmware/   the installed firmware
//   firmware/                    the build tree's firmware
//   home/                        the current folder
class FirmwareDirsTest : public ::testing::Test
{
protected:
    // The old folder is noted before the body enters home/; taken any later, it would not lead the
    // destructor back out.
    FirmwareDirsTest() : m_previous(fs::current_path())
    {
        for (const fs::path& folder : {Bin(), Installed(), Built(), Home()})
            fs::create_directories(folder);
        fs::current_path(Home());
    }
    // This body runs before root is destroyed, so the process has left home/ by then. The current
    // folder belongs to the whole process, and later tests would otherwise start inside this tree.
    ~FirmwareDirsTest() override { fs::current_path(m_previous); }

    fs::path Bin() const { return root.Path() / "bin"; }
    fs::path Installed() const { return root.Path() / "share/vektrainer/firmware"; }
    fs::path Built() const { return root.Path() / "firmware"; }
    fs::path Home() const { return root.Path() / "home"; }

    // The temporary stream closes at the end of the statement, so the file is complete before a
    // search looks for it. Its folder must exist already: a failed open would go unnoticed here.
    static void Touch(const fs::path& file) { std::ofstream(file) << "image"; }

    CScratchDir root;

private:
    fs::path m_previous;
};

TEST_F(FirmwareDirsTest, BundledFoldersAreTheInstalledThenTheBuildFolder)
{
    EXPECT_EQ(BundledFirmwareDirectories(Bin()), (std::vector<fs::path>{Installed(), Built()}));
    // The added empty name ends the path in a separator, and parent_path() of "bin/" is "bin", not
    // the prefix. Both spellings must give the same two folders.
    EXPECT_EQ(BundledFirmwareDirectories(Bin() / ""), (std::vector<fs::path>{Installed(), Built()}));
    EXPECT_TRUE(BundledFirmwareDirectories({}).empty());
    // The empty path stands for the current folder: joined with a file name it gives the bare
    // name, which the system resolves there.
    EXPECT_EQ(FirmwareSearchPath(Bin()), (std::vector<fs::path>{fs::path(), Installed(), Built()}));
    EXPECT_EQ(FirmwareSearchPath({}), std::vector<fs::path>{fs::path()});
}

TEST_F(FirmwareDirsTest, TheFirstFolderHoldingTheFileWins)
{
    // The trailing underscores keep the enumerators from hiding the fixture's Home(), Installed()
    // and Built(), which the loop calls in the same scope.
    enum Where
    {
        Nowhere,
        Home_,
        Installed_,
        Built_
    };
    struct Case
    {
        const char* name;
        bool inHome, inInstalled, inBuilt;
        bool homeHasFolderOfThatName;
        Where expected;
    };
    const Case cases[] = {
        {"in all three: the current folder", true, true, true, false, Home_},
        {"current and build folder: the current folder", true, false, true, false, Home_},
        {"installed and build folder: the installed one", false, true, true, false, Installed_},
        {"only installed", false, true, false, false, Installed_},
        {"only in the build tree", false, false, true, false, Built_},
        {"a folder of that name is no file", false, true, false, true, Installed_},
        {"nowhere", false, false, false, false, Nowhere},
    };
    const char* file = "z80-trainer.rom";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The rows share one tree, so leftovers would decide the next row. remove_all takes a file
        // or a folder and accepts an absent one.
        for (const fs::path& folder : {Home(), Installed(), Built()})
            fs::remove_all(folder / file);
        if (c.inHome)
            Touch(Home() / file);
        if (c.homeHasFolderOfThatName)
            fs::create_directory(Home() / file);
        if (c.inInstalled)
            Touch(Installed() / file);
        if (c.inBuilt)
            Touch(Built() / file);

        const std::optional<fs::path> found = FindFirmwareFile(file, FirmwareSearchPath(Bin()));
        switch (c.expected)
        {
        case Nowhere: EXPECT_FALSE(found); break;
        case Home_: EXPECT_EQ(found, fs::path(file)); break; // relative to the current folder
        case Installed_: EXPECT_EQ(found, Installed() / file); break;
        case Built_: EXPECT_EQ(found, Built() / file); break;
        }
    }
}

// The current folder comes first but its link leads nowhere, so the search moves on to the
// installed folder. The result is the link's own path there, not its target in the build folder.
TEST_F(FirmwareDirsTest, LinksAreFollowedAndDanglingOnesSkipped)
{
    Touch(Built() / "demo.hex");
    fs::create_symlink(Built() / "demo.hex", Installed() / "demo.hex");
    fs::create_symlink(Home() / "missing.hex", Home() / "demo.hex");
    EXPECT_EQ(FindFirmwareFile("demo.hex", FirmwareSearchPath(Bin())), Installed() / "demo.hex");
}

TEST_F(FirmwareDirsTest, NamesWithAFolderAreNeverSearched)
{
    // This file really exists one level above home/ and firmware/, so "../outside.rom" would be
    // found from either if the name were simply joined to the folder.
    Touch(root.Path() / "outside.rom");
    Touch(Installed() / "inside.rom");
    for (const char* name : {"", ".", "..", "../outside.rom", "../../outside.rom", "firmware/inside.rom"})
    {
        SCOPED_TRACE(name);
        EXPECT_FALSE(FindFirmwareFile(name, FirmwareSearchPath(Bin())));
    }
    // Joining an absolute path discards the folder on its left, so a plain join would find this
    // existing file.
    EXPECT_FALSE(FindFirmwareFile((root.Path() / "outside.rom").string(), FirmwareSearchPath(Bin())));
}

TEST_F(FirmwareDirsTest, DescriptionNamesEveryFolderAbsolutely)
{
    EXPECT_EQ(DescribeFirmwareDirectories(FirmwareSearchPath(Bin())),
              Home().string() + ", " + Installed().string() + ", " + Built().string());
    // home/sub was not created, so the text comes from the path alone. The trailing separator
    // goes, except in "/", where it is the whole path.
    EXPECT_EQ(DescribeFirmwareDirectories({"sub/", "/"}), (Home() / "sub").string() + ", /");
    EXPECT_EQ(DescribeFirmwareDirectories({}), "");
}

TEST_F(FirmwareDirsTest, DefaultProgramIsTheCurrentFoldersOwnElseTheBundledDemo)
{
    struct Case
    {
        const char* name;
        bool camelInHome, camelIsFolder, demoInstalled, demoBuilt;
        fs::path expected; // relative to the prefix, or a plain name for the current folder
    };
    const Case cases[] = {
        {"the current folder's program first", true, false, true, true, "CAMEL80A.HEX"},
        {"else the installed demo", false, false, true, true, "share/vektrainer/firmware/demo.hex"},
        {"else the build tree's demo", false, false, false, true, "firmware/demo.hex"},
        {"a folder of that name is no program", false, true, true, false,
         "share/vektrainer/firmware/demo.hex"},
        {"nothing anywhere: the name, to be reported missing", false, false, false, false, "CAMEL80A.HEX"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (const fs::path& file : {Home() / "CAMEL80A.HEX", Installed() / "demo.hex", Built() / "demo.hex"})
            fs::remove_all(file);
        if (c.camelInHome)
            Touch(Home() / "CAMEL80A.HEX");
        if (c.camelIsFolder)
            fs::create_directory(Home() / "CAMEL80A.HEX");
        if (c.demoInstalled)
            Touch(Installed() / "demo.hex");
        if (c.demoBuilt)
            Touch(Built() / "demo.hex");
        // A name with a folder is placed under the prefix: firmware/demo.hex becomes
        // root/firmware/demo.hex. The bare CAMEL80A.HEX has no parent and stays relative.
        const fs::path expected = c.expected.has_parent_path() ? root.Path() / c.expected : c.expected;
        // The bare name comes back both when the file is there and when nothing is found, so the
        // result alone does not prove that a file exists.
        EXPECT_EQ(DefaultProgramFile("CAMEL80A.HEX", Bin()), expected);
    }
}

TEST(ExecutableDirectory, IsTheFolderOfTheRunningProgram)
{
    const fs::path exeDir = ExecutableDirectory();
    ASSERT_TRUE(exeDir.is_absolute());
    // The name must match that of the built test executable; renaming it breaks this check.
    EXPECT_TRUE(fs::is_regular_file(exeDir / "machine_tests"));
}

} // namespace
