// An exercise for the grader: its cases, each with presets and expectations, read from a TOML file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

struct CMachineState;
struct RegisterInfo;

// Defaults of an exercise file.
constexpr uint64_t DEFAULT_CASE_TSTATES = 1'000'000; // a quarter second of the trainer's 4 MHz
constexpr int DEFAULT_CASE_POINTS = 1;

// A fault of the exercise file: what() is the message with the file's name and the line ("a.toml:12: ...").
class CExerciseError : public std::runtime_error
{
public:
    explicit CExerciseError(const std::string& message) : std::runtime_error(message) {}
};

// An address as the exercise gives it: a hexadecimal number, or a label that the program defines.
struct ExerciseAddress
{
    std::optional<uint16_t> address;
    std::string label; // when there is no number
    long line = 0;
};

// Where a case's run ends: at HALT, or before the instruction at an address.
struct ExerciseUntil
{
    bool halt = true;
    ExerciseAddress address;
};

struct ExerciseBytes
{
    ExerciseAddress at;
    std::vector<uint8_t> bytes;
};

struct ExerciseRegister
{
    const RegisterInfo* reg;
    uint16_t value;
};

struct ExerciseFlag
{
    char letter; // one of SZHPNC
    uint8_t mask;
    bool set;
};

struct ExerciseCase
{
    std::string name;
    long line = 0;
    int points = DEFAULT_CASE_POINTS;
    std::vector<int32_t> keys;
    std::string serialIn; // bytes
    // `state = "file.vekstate"`: the machine the case starts from in place of power-on (read with the
    // exercise; relative to the exercise file), and the name as written.
    std::shared_ptr<const CMachineState> state;
    std::string stateFile;
    // The exercise's start, end and limit unless the case has its own.
    std::optional<ExerciseAddress> start;
    std::optional<ExerciseUntil> until;
    std::optional<uint64_t> maxTStates;
    // [case.set]
    std::vector<ExerciseBytes> setMemory;
    std::vector<ExerciseRegister> setRegisters;
    std::optional<uint8_t> switches;
    // [case.expect]
    std::vector<ExerciseBytes> expectMemory;
    std::vector<ExerciseRegister> expectRegisters;
    std::vector<ExerciseFlag> expectFlags;
    std::optional<std::string> displayText;
    std::optional<std::string> userDisplayText;
    std::optional<std::string> serialOut; // bytes
    std::optional<std::regex> serialOutRegex;
    std::string serialOutPattern; // the regex as written, for messages
    std::optional<uint8_t> leds;
};

struct Exercise
{
    std::string title;
    std::optional<ExerciseAddress> start; // none: where the program begins
    ExerciseUntil until;
    uint64_t maxTStates = DEFAULT_CASE_TSTATES;
    std::vector<ExerciseCase> cases;

    int MaxPoints() const;
};

// Reads and checks the whole file; throws CExerciseError for the first fault, naming its line.
Exercise ReadExercise(const std::filesystem::path& path);
// The same for a file's text; `name` stands for the file in messages, and the state files of its cases are
// found from `directory` (the current one when empty).
Exercise ParseExercise(const std::string& text, const std::string& name,
                       const std::filesystem::path& directory = {});
