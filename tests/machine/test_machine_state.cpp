// Machine state files: the format read back as written, every way a file can be wrong refused with its
// message and nothing changed, and the document's save and load around a running processor.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

#include "machine/crc32.h"
#include "machine/machine_state.h"
#include "machine/serial_line.h"
#include "machine/trainer_doc.h"
#include "tests/machine/machine_fixture.h"

namespace
{

// A state with something other than zero in every group of fields.
CMachineState SampleState()
{
    CMachineState state;
    state.cpu.A = 0x12;
    state.cpu.F = 0xD7;
    state.cpu.L_ = 0x9A;
    state.cpu.F_ = 0x01;
    state.cpu.IX = 0x1234;
    state.cpu.SP = 0x9C00;
    state.cpu.PC = 0x1003;
    state.cpu.I = 0x55;
    state.cpu.R = 0x12345678;
    state.cpu.IFF = 3;
    state.cpu.IM = 1;
    state.cpu.intRequest = z80::INT_NMI;
    state.tStates = 0x123456789AULL;
    state.instructions = 77;
    state.haltPasses = 5;
    for (std::size_t i = 0; i < state.memory.size(); ++i)
        state.memory[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    state.panel.digitPatterns[3] = 0xF7;
    state.panel.digitsLit[3] = 1;
    state.panel.fifo = {1, 2, 3, 4, 5, 6, 7, 8};
    state.panel.fifoCount = -3;
    state.panel.command = 0x90;
    state.panel.lastKey = 27;
    state.panel.userPatterns[5] = 0x60;
    state.panel.userLit = {1, 1, 1, 1, 1, 1};
    state.panel.leds = 0xA5;
    state.panel.switches = 0x81;
    state.terminalAttached = true;
    state.serialToTerminal = {'>', ' '};
    state.serialToFirmware = {'D', '\r'};
    state.clockHz = 4'000'000;
    state.breakpoints = {0x0000, 0x1003, 0xFFFF};
    state.roms[0] = {true, "/fw/z80-trainer.rom", 4096, 0xCAFEBABE};
    state.program = {true, "demo.hex", 321, 0x01020304};
    return state;
}

// The checksum made right again after a change, so that only the change itself is refused.
void Reseal(std::vector<uint8_t>& bytes)
{
    const uint32_t crc = Crc32(bytes.data(), bytes.size() - STATE_TRAILER_SIZE);
    for (int i = 0; i < 4; ++i)
        bytes[bytes.size() - 4 + i] = static_cast<uint8_t>(crc >> (8 * i));
}

// The offset of the processor's fields and of the first field after the memory.
constexpr std::size_t CPU_OFFSET = STATE_HEADER_SIZE;
constexpr std::size_t CPU_SIZE = 7 + 4 + 7 + 4 + 8 + 1 + 4 + 5;
constexpr std::size_t PANEL_OFFSET = CPU_OFFSET + CPU_SIZE + 24 + 65536;

} // namespace

TEST(MachineState, ReadsBackWhatItWrote)
{
    const CMachineState state = SampleState();
    const std::vector<uint8_t> bytes = EncodeMachineState(state);
    ASSERT_EQ(std::memcmp(bytes.data(), STATE_MAGIC.data(), 8), 0);
    EXPECT_EQ(bytes[8] | bytes[9] << 8, STATE_FORMAT_VERSION);
    EXPECT_EQ(bytes[CPU_OFFSET], 0x12);         // A
    EXPECT_EQ(bytes[PANEL_OFFSET + 16 + 7], 8); // the FIFO's last byte
    CMachineState read;
    std::string reason;
    ASSERT_TRUE(DecodeMachineState(bytes.data(), bytes.size(), read, reason)) << reason;
    EXPECT_TRUE(read == state);
}

// Every way a file can be wrong: refused with its own message, and the state given to the reader unchanged.
TEST(MachineState, RefusesEveryFaultyFileWithItsReason)
{
    const std::vector<uint8_t> good = EncodeMachineState(SampleState());
    struct Case
    {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> change;
        const char* message;
    };
    const auto setField = [](std::size_t offset, uint8_t value) {
        return [=](std::vector<uint8_t>& b) {
            b[offset] = value;
            Reseal(b);
        };
    };
    const std::vector<Case> cases = {
        {"empty", [](auto& b) { b.clear(); }, "Die Datei ist leer."},
        {"wrong magic", [](auto& b) { b[0] = 'X'; }, "keine Zustandsdatei"},
        {"a text file",
         [](auto& b) {
             b.assign({'h', 'e', 'l', 'l', 'o', '\n'});
         },
         "keine Zustandsdatei"},
        {"cut inside the magic", [](auto& b) { b.resize(5); }, "unvollständig"},
        {"cut inside the header", [](auto& b) { b.resize(13); }, "unvollständig"},
        {"cut before the checksum", [](auto& b) { b.resize(b.size() - 4); }, "unvollständig"},
        {"cut by one byte", [](auto& b) { b.pop_back(); }, "unvollständig"},
        {"a byte too many", [](auto& b) { b.push_back(0); }, "länger, als ihr Kopf angibt"},
        {"newer version", [](auto& b) { b[8] = STATE_FORMAT_VERSION + 1; }, "neueren Version"},
        {"version 0", setField(8, 0), "Formatnummer"},
        {"unknown flags", setField(10, 1), "Merkmale"},
        {"flipped byte in memory", [](auto& b) { b[CPU_OFFSET + CPU_SIZE + 24 + 0x1234] ^= 0x40; },
         "Prüfsumme"},
        {"flipped byte in the checksum", [](auto& b) { b.back() ^= 1; }, "Prüfsumme"},
        {"F beyond a byte", setField(CPU_OFFSET + 8, 1), "F hat den Wert 471"},
        {"IFF 4", setField(CPU_OFFSET + 35, 4), "IFF hat den Wert 4"},
        {"IM 3", setField(CPU_OFFSET + 36, 3), "IM hat den Wert 3"},
        {"interrupt request 3", setField(CPU_OFFSET + 37, 3), "Unterbrechungsanforderung"},
        {"running 2", setField(CPU_OFFSET + 38, 2), "Laufzustand"},
        {"stop code 9", setField(CPU_OFFSET + 39, 9), "Haltegrund"},
        {"a digit lit 2", setField(PANEL_OFFSET + 8, 2), "Ziffer der Anzeige"},
        {"nine keys in the FIFO",
         [](auto& b) {
             b[PANEL_OFFSET + 24] = 9;
             b[PANEL_OFFSET + 25] = b[PANEL_OFFSET + 26] = b[PANEL_OFFSET + 27] = 0;
             Reseal(b);
         },
         "Tastenpuffer"},
        {"key code 33", setField(PANEL_OFFSET + 29, 33), "Tastencode"},
        {"a serial queue longer than the file", setField(PANEL_OFFSET + 44 + 1 + 2, 0x10),
         "über das Ende der Daten"},
        {"a serial queue too long for any file", setField(PANEL_OFFSET + 44 + 1 + 3, 0x10), "höchstens"},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes = good;
        c.change(bytes);
        CMachineState state = SampleState();
        state.cpu.A = 0x99; // what the reader held before: untouched by a refusal
        const CMachineState before = state;
        std::string reason;
        EXPECT_FALSE(DecodeMachineState(bytes.data(), bytes.size(), state, reason)) << c.name;
        EXPECT_NE(reason.find(c.message), std::string::npos) << c.name << ": " << reason;
        EXPECT_TRUE(state == before) << c.name;
    }
}

// A file cut at any byte, every field boundary among them, is refused as cut short; none reads past its end.
TEST(MachineState, RefusesAFileCutAnywhere)
{
    const std::vector<uint8_t> good = EncodeMachineState(SampleState());
    for (std::size_t size = 1; size < good.size(); ++size)
    {
        // A copy of exactly that size, so that AddressSanitizer sees any read past its end.
        const std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
        CMachineState state;
        std::string reason;
        ASSERT_FALSE(DecodeMachineState(cut.data(), cut.size(), state, reason)) << size;
        ASSERT_NE(reason.find("unvollständig"), std::string::npos) << size << ": " << reason;
    }
}

// Values that only a writer of its own could put in: the writer does not check, the reader does.
TEST(MachineState, RefusesFieldsTheMachineCannotHold)
{
    const struct
    {
        const char* name;
        std::function<void(CMachineState&)> change;
        const char* message;
    } cases[] = {
        {"breakpoints twice",
         [](CMachineState& s) {
             s.breakpoints = {0x1000, 0x1000};
         },
         "aufsteigend"},
        {"breakpoints descending",
         [](CMachineState& s) {
             s.breakpoints = {0x2000, 0x1000};
         },
         "aufsteigend"},
        {"clock below the least", [](CMachineState& s) { s.clockHz = 99'999; }, "Prozessortakt"},
        {"clock above the most", [](CMachineState& s) { s.clockHz = 50'000'001; }, "Prozessortakt"},
        {"a name too long", [](CMachineState& s) { s.program.name.assign(5000, 'x'); }, nullptr},
    };
    for (const auto& c : cases)
    {
        CMachineState state = SampleState();
        c.change(state);
        const std::vector<uint8_t> bytes = EncodeMachineState(state);
        CMachineState read;
        std::string reason;
        const bool accepted = DecodeMachineState(bytes.data(), bytes.size(), read, reason);
        if (!c.message)
        {
            // The writer shortens a name to what the reader takes.
            ASSERT_TRUE(accepted) << reason;
            EXPECT_EQ(read.program.name.size(), STATE_MAX_NAME_BYTES);
            continue;
        }
        EXPECT_FALSE(accepted) << c.name;
        EXPECT_NE(reason.find(c.message), std::string::npos) << c.name << ": " << reason;
    }
}

TEST(MachineState, FilesNameThemselvesInTheirMessages)
{
    CScratchDir scratch;
    const std::filesystem::path path = scratch.Path() / "a.vekstate";
    std::string message;
    ASSERT_TRUE(WriteStateFile(path, SampleState(), message)) << message;
    CMachineState read;
    ASSERT_TRUE(ReadStateFile(path, read, message)) << message;
    EXPECT_TRUE(read == SampleState());
    // Only the finished file is left: the scratch file it was written to has been renamed.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.Path()), {}), 1);

    EXPECT_FALSE(ReadStateFile(scratch.Path() / "missing.vekstate", read, message));
    EXPECT_NE(message.find("missing.vekstate“: "), std::string::npos) << message;
    EXPECT_FALSE(ReadStateFile(scratch.Path(), read, message));
    EXPECT_FALSE(WriteStateFile(scratch.Path(), SampleState(), message));
    EXPECT_NE(message.find("Verzeichnis"), std::string::npos) << message;
    EXPECT_FALSE(WriteStateFile(scratch.Path() / "no-folder" / "a.vekstate", SampleState(), message));
}

// The registers, the pending request, memory and counts go into a machine and come out again; the machine's
// counts then go on from the loaded ones, and R's own count is not disturbed.
TEST(MachineState, TakenFromAMachineAndPutBack)
{
    CTrainerMachine source;
    // LD A,5; INC A; LD R,A; INC A at 1000.
    const uint8_t program[] = {0x3E, 0x05, 0x3C, 0xED, 0x4F, 0x3C};
    source.StoreMemory(0x1000, program, sizeof program);
    source.PC = 0x1000;
    source.IM = 2;
    source.IFF = 1;
    for (int i = 0; i < 3; ++i)
    {
        source.Running = 0; // one instruction per Run
        source.Run();
        source.Running = 1;
    }
    source.IntRequest.Raise(z80::INT_MASKABLE);
    CMachineState state;
    CaptureMachineState(source, state);
    EXPECT_EQ(state.cpu.A, 6);
    EXPECT_EQ(state.cpu.R, source.R);
    EXPECT_EQ(state.cpu.PC, 0x1005);
    EXPECT_EQ(state.cpu.intRequest, z80::INT_MASKABLE);
    EXPECT_EQ(state.instructions, 3u);
    EXPECT_EQ(state.tStates, 7u + 4 + 9);
    EXPECT_EQ(state.memory[0x1003], 0xED);

    CTrainerMachine target;
    target.StoreMemory(0x2000, 0xAA);
    target.SetBoundaryHook(true);
    ApplyMachineState(state, target);
    EXPECT_EQ(target.Memory()[0x2000], 0);
    EXPECT_EQ(target.Memory()[0x1005], 0x3C);
    EXPECT_TRUE(target.BoundaryHookOn()) << "the host's bits stay";
    CMachineState again;
    CaptureMachineState(target, again);
    EXPECT_TRUE(again == state);
    target.SetBoundaryHook(false);
    target.IntRequest.Lower();
    target.Running = 0;
    target.Run();
    target.CountRun();
    EXPECT_EQ(target.A, 7);
    EXPECT_EQ(target.RunCounts().TStates(), state.tStates + 4);
    EXPECT_EQ(target.RunCounts().Instructions(), 4u);
}

TEST(MachineState, RomImagesComparedByChecksum)
{
    CScratchDir scratch;
    for (const auto& image : CTrainerMachine::ROM_IMAGES)
        scratch.WriteImage(image.name, image.size, 0x11);
    CTrainerMachine machine;
    machine.LoadRomImages({scratch.Path()});
    CMachineState state;
    CaptureMachineState(machine, state);
    EXPECT_EQ(state.roms[0].crc32, Crc32(&machine.Memory()[0], 4096));
    EXPECT_EQ(state.roms[1].name, (scratch.Path() / "term80-a000.bin").string());
    EXPECT_EQ(CompareRomImages(state, machine), "");

    scratch.WriteImage("term80-e000.bin", 8192, 0x22);
    machine.LoadRomImages({scratch.Path()});
    const std::string warning = CompareRomImages(state, machine);
    EXPECT_NE(warning.find("anderen ROM-Abbildern"), std::string::npos) << warning;
    EXPECT_NE(warning.find("term80-e000.bin"), std::string::npos) << warning;
    EXPECT_EQ(warning.find("z80-trainer.rom"), std::string::npos) << warning;
}

TEST(MachineState, SerialLineQueuesKeptInOrderAcrossTheRing)
{
    CSerialLine line;
    // Move the receive ring's head, so that the queue wraps around its end.
    std::vector<uint8_t> filler(CSerialLine::RECEIVE_CAPACITY - 2, 'x');
    line.Send(filler.data(), filler.size());
    uint8_t byte = 0;
    while (line.Receive(&byte))
    {
    }
    const uint8_t typed[] = {'a', 'b', 'c', 'd'};
    line.Send(typed, sizeof typed);
    line.Transmit('>');
    std::vector<uint8_t> transmitted, received;
    line.SaveQueues(transmitted, received);
    EXPECT_EQ(transmitted, std::vector<uint8_t>({'>'}));
    EXPECT_EQ(received, std::vector<uint8_t>({'a', 'b', 'c', 'd'}));

    CSerialLine other;
    other.Send(typed, 1);
    ASSERT_TRUE(other.RestoreQueues(transmitted, received));
    for (uint8_t expected : typed)
    {
        ASSERT_TRUE(other.Receive(&byte));
        EXPECT_EQ(byte, expected);
    }
    EXPECT_FALSE(other.RestoreQueues({}, std::vector<uint8_t>(CSerialLine::RECEIVE_CAPACITY + 1)));
    EXPECT_FALSE(other.IsReceiveWaiting());
    EXPECT_EQ(other.TakeTransmitted(&byte, 1), 1u) << "a refused restore changes nothing";
}

// The document saves and loads while its processor thread runs; a refused load leaves the machine as it
// was, and a state saved with other ROM images loads only when the user accepts that.
TEST_F(MachineTest, StateSavedAndLoadedAroundTheRunningProcessor)
{
    // 0000: LD HL,2000h; INC (HL); JR back to the INC.
    WriteFirmware({0x21, 0x00, 0x20, 0x34, 0x18, 0xFD});
    const std::filesystem::path path = dir.Path() / "s.vekstate";
    EXPECT_NE(doc.SaveState(path).message.find("ausgeschaltet"), std::string::npos);
    ASSERT_TRUE(PowerOnAndStart());
    doc.SetBreakpoint(0x1234, true);
    ASSERT_EQ(doc.SaveState(path).outcome, CStateResult::Outcome::Done);
    CMachineState saved;
    std::string message;
    ASSERT_TRUE(ReadStateFile(path, saved, message)) << message;
    EXPECT_EQ(saved.breakpoints, std::vector<uint16_t>{0x1234});
    EXPECT_EQ(saved.memory[0], 0x21);
    EXPECT_EQ(saved.program.name, (dir.Path() / "program.hex").string());
    EXPECT_TRUE(saved.roms[0].loaded);

    doc.DebugPause();
    doc.SetBreakpoint(0x1234, false);
    ASSERT_TRUE(doc.SetDebugMemory(0x3000, 0x5A));
    CDebugSnapshot before;
    doc.TakeDebugSnapshot(before);

    std::vector<uint8_t> damaged = EncodeMachineState(saved);
    damaged[100] ^= 1;
    dir.Write("damaged.vekstate", damaged);
    const CStateResult refused = doc.LoadState(dir.Path() / "damaged.vekstate", true);
    EXPECT_EQ(refused.outcome, CStateResult::Outcome::Refused);
    EXPECT_NE(refused.message.find("Prüfsumme"), std::string::npos) << refused.message;
    CDebugSnapshot after;
    doc.TakeDebugSnapshot(after);
    EXPECT_EQ(after.memory, before.memory);
    EXPECT_EQ(after.registers, before.registers);
    EXPECT_TRUE(doc.GetBreakpoints().empty());

    ASSERT_EQ(doc.LoadState(path, false).outcome, CStateResult::Outcome::Done);
    doc.TakeDebugSnapshot(after);
    EXPECT_TRUE(after.paused) << "a paused processor stays paused";
    EXPECT_EQ(after.memory[0x3000], 0);
    EXPECT_EQ(after.memory[0x2000], saved.memory[0x2000]);
    EXPECT_EQ(after.Register(DebugRegister::PC), saved.cpu.PC);
    EXPECT_EQ(after.tStates, saved.tStates);
    EXPECT_EQ(doc.GetBreakpoints(), std::vector<uint16_t>{0x1234});

    // Other firmware now: the load waits for the user's word, and changes nothing until then.
    Power();
    dir.WriteImage("term80-a000.bin", TERMINAL_SIZE, 0x44);
    ASSERT_TRUE(PowerOnAndStart());
    doc.DebugPause();
    doc.TakeDebugSnapshot(before);
    const CStateResult mismatch = doc.LoadState(path, false);
    EXPECT_EQ(mismatch.outcome, CStateResult::Outcome::RomMismatch);
    EXPECT_NE(mismatch.message.find("term80-a000.bin"), std::string::npos) << mismatch.message;
    doc.TakeDebugSnapshot(after);
    EXPECT_EQ(after.memory, before.memory);
    ASSERT_EQ(doc.LoadState(path, true).outcome, CStateResult::Outcome::Done);
    doc.TakeDebugSnapshot(after);
    EXPECT_EQ(after.memory[0xA000], TERMINAL_A000_FILL) << "the state's own ROM contents";
    doc.DebugContinue();
}
