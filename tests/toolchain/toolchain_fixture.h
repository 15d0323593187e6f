// Test doubles for the toolchain: a scratch folder that is also the temporary folder of the assemblers,
// so that a test sees whatever they leave behind.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "toolchain/program.h"

class CScratch
{
public:
    CScratch()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vek-toolchain-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~CScratch()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    CScratch(const CScratch&) = delete;
    CScratch& operator=(const CScratch&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::filesystem::path Write(const std::string& name, const std::string& content) const
    {
        std::filesystem::create_directories((m_path / name).parent_path());
        std::ofstream(m_path / name, std::ios::binary) << content;
        return m_path / name;
    }
    // A shell script standing in for an assembler.
    std::filesystem::path WriteScript(const std::string& name, const std::string& body) const
    {
        const std::filesystem::path path = Write(name, "#!/bin/sh\n" + body + "\n");
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }
    // The names in a folder, sorted.
    std::vector<std::string> Names(const std::filesystem::path& folder) const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::filesystem::path m_path;
};

// A test whose assemblers write their temporary folders into a folder of its own, which must be empty at
// the end.
class ToolchainTest : public ::testing::Test
{
protected:
    CScratch dir;
    CScratch temporary;

    void SetUp() override
    {
        const char* old = std::getenv("TMPDIR");
        m_oldTmpdir = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv("TMPDIR", temporary.Path().c_str(), 1);
    }
    void TearDown() override
    {
        EXPECT_EQ(temporary.Names(temporary.Path()), std::vector<std::string>{})
            << "temporary files left behind";
        if (m_oldTmpdir)
            ::setenv("TMPDIR", m_oldTmpdir->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

    // Skips the test, visibly, where the assembler is not installed.
    static bool Installed(AssemblerKind kind) { return CAssembler(kind).Find().has_value(); }

private:
    std::optional<std::string> m_oldTmpdir;
};

#define SKIP_WITHOUT(kind)                                                                                   \
    if (!Installed(kind))                                                                                    \
    GTEST_SKIP() << CAssembler(kind).Name() << " is not installed (scripts/deps.sh installs it)"
