// Test doubles for the runner: a scratch folder, Intel HEX files made from bytes, and one call of the entry.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "runner/runner.h"

// A folder of its own under the system's temporary folder, removed with everything in it.
class CRunnerScratch
{
public:
    CRunnerScratch()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vek-runner-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~CRunnerScratch()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    CRunnerScratch(const CRunnerScratch&) = delete;
    CRunnerScratch& operator=(const CRunnerScratch&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::string File(const std::string& name) const { return (m_path / name).string(); }

    std::string Write(const std::string& name, const std::string& content) const
    {
        std::ofstream(m_path / name, std::ios::binary) << content;
        return File(name);
    }
    std::string Read(const std::string& name) const
    {
        std::ifstream in(m_path / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // An Intel HEX file with `bytes` at `address`, sixteen to a record, and the end record.
    std::string WriteHex(const std::string& name, uint16_t address, const std::vector<uint8_t>& bytes) const
    {
        std::string text;
        for (std::size_t i = 0; i < bytes.size(); i += 16)
        {
            const std::size_t count = std::min<std::size_t>(16, bytes.size() - i);
            const unsigned at = address + static_cast<unsigned>(i);
            std::vector<unsigned> record = {static_cast<unsigned>(count), (at >> 8) & 0xFF, at & 0xFF, 0};
            for (std::size_t j = 0; j < count; ++j)
                record.push_back(bytes[i + j]);
            unsigned sum = 0;
            text += ':';
            for (unsigned b : record)
            {
                text += Hex2(b);
                sum += b;
            }
            text += Hex2((0x100 - (sum & 0xFF)) & 0xFF) + "\n";
        }
        return Write(name, text + ":00000001FF\n");
    }

    static std::string Hex2(unsigned value)
    {
        char text[3];
        std::snprintf(text, sizeof text, "%02X", value & 0xFF);
        return text;
    }

private:
    std::filesystem::path m_path;
};

// What one call of the runner's entry gave.
struct RunOutcome
{
    int status;
    std::string out;
    std::string err;

    nlohmann::json Json() const { return nlohmann::json::parse(out); }
};

// Runs the entry as the program would with these arguments, standard input `in`.
inline RunOutcome RunRunner(const std::vector<std::string>& args, const std::string& in = "")
{
    std::vector<const char*> argv = {"vektrainer-run"};
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    std::istringstream input(in);
    std::ostringstream out;
    std::ostringstream err;
    const int status = RunnerMain(static_cast<int>(argv.size()), argv.data(), input, out, err);
    return {status, out.str(), err.str()};
}

// The patterns the firmware shows for the hex digits.
inline constexpr uint8_t HEX_PATTERN[16] = {0xF3, 0x60, 0xB5, 0xF4, 0x66, 0xD6, 0xD7, 0x70,
                                            0xF7, 0xF6, 0x77, 0xC7, 0x93, 0xE5, 0x97, 0x17};
inline constexpr uint8_t SEGMENT_DP = 0x08;
