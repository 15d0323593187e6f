// Machine state files: taking the state from a machine and putting it back, the file's layout written and
// read field by field (little-endian), and the checks of everything read.
#include "machine/machine_state.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "machine/crc32.h"
#include "machine/debug_control.h"
#include "machine/pacer.h"
#include "platform/regular_file.h"

namespace
{

// Always eight digits with leading zeros, so 0x1A2B gives "00001A2B"; the ninth byte of the buffer
// is for the terminating zero.
std::string Hex32(uint32_t value)
{
    char text[9];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
    return text;
}

// Builds the file image in memory by appending, so the order of the calls is the file's layout.
// Nothing is tagged or aligned: DecodeMachineState has to read the same widths in the same order,
// and a change on one side needs the same change on the other.
class CStateWriter
{
public:
    void U8(uint8_t value) { m_bytes.push_back(value); }
    void U16(uint16_t value) { Little(value, 2); }
    void U32(uint32_t value) { Little(value, 4); }
    void U64(uint64_t value) { Little(value, 8); }
    void Bytes(const uint8_t* bytes, std::size_t count)
    {
        m_bytes.insert(m_bytes.end(), bytes, bytes + count);
    }
    template <std::size_t N> void Bytes(const std::array<uint8_t, N>& bytes) { Bytes(bytes.data(), N); }
    // The count goes first as 32 bits, so an empty block is four zero bytes. CStateReader::Block
    // reads this form.
    void Block(const std::vector<uint8_t>& bytes)
    {
        U32(static_cast<uint32_t>(bytes.size()));
        Bytes(bytes.data(), bytes.size());
    }
    // The length takes only 16 bits, so the text must not be longer than 65535 bytes. WriteFile
    // keeps to that by cutting names to STATE_MAX_NAME_BYTES, which is also the most the reader
    // accepts.
    void String(const std::string& text)
    {
        U16(static_cast<uint16_t>(text.size()));
        Bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }
    // Overwrites four bytes already written instead of appending, for a value known only once the
    // rest is there. The offset and the three bytes after it must already exist.
    void PutU32At(std::size_t offset, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            m_bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    }
    // A reference to the writer's own buffer: whatever is appended later shows through it, and
    // EncodeMachineState relies on that when it adds the checksum.
    std::vector<uint8_t>& Result() { return m_bytes; }

private:
    // Lowest byte first whatever the host's byte order: U16(0x1234) appends 34, then 12.
    void Little(uint64_t value, int count)
    {
        for (int i = 0; i < count; ++i)
            m_bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    std::vector<uint8_t> m_bytes;
};

// Reads the body. The file's length and checksum have been checked, so running out of bytes means a count in
// the file that cannot be: the first fault found is kept, and every later read gives 0.
class CStateReader
{
public:
    CStateReader(const uint8_t* bytes, std::size_t size) : m_pBytes(bytes), m_nSize(size) {}

    uint8_t U8() { return static_cast<uint8_t>(Little(1)); }
    uint16_t U16() { return static_cast<uint16_t>(Little(2)); }
    uint32_t U32() { return static_cast<uint32_t>(Little(4)); }
    uint64_t U64() { return Little(8); }
    template <std::size_t N> void Bytes(std::array<uint8_t, N>& bytes) { Bytes(bytes.data(), N); }
    // After a fault the target is filled with zeros and not left as it was, so the caller never
    // goes on with indeterminate bytes. Take has already moved m_nAt past the field, hence the
    // copy from m_nAt - count.
    void Bytes(uint8_t* bytes, std::size_t count)
    {
        if (!Take(count))
        {
            std::fill(bytes, bytes + count, uint8_t{0});
            return;
        }
        std::memcpy(bytes, m_pBytes + m_nAt - count, count);
    }
    // The count is held against `max` before the remaining bytes are looked at, so an absurd count
    // is reported as such and nothing is allocated for it. On any fault `bytes` is left empty.
    void Block(std::vector<uint8_t>& bytes, const char* what, uint32_t max)
    {
        const uint32_t count = U32();
        bytes.clear();
        if (count > max)
            return Fail(std::string(what) + " hält " + std::to_string(count) + " Bytes (höchstens " +
                        std::to_string(max) + ").");
        if (!Fits(count))
            return;
        bytes.assign(m_pBytes + m_nAt, m_pBytes + m_nAt + count);
        m_nAt += count;
    }
    // The counterpart of CStateWriter::String: a 16-bit length, then the bytes without a
    // terminating zero. On a fault the text is empty.
    void String(std::string& text, const char* what)
    {
        const uint16_t count = U16();
        text.clear();
        if (count > STATE_MAX_NAME_BYTES)
            return Fail(std::string(what) + " ist " + std::to_string(count) + " Bytes lang (höchstens " +
                        std::to_string(STATE_MAX_NAME_BYTES) + ").");
        if (!Fits(count))
            return;
        text.assign(reinterpret_cast<const char*>(m_pBytes + m_nAt), count);
        m_nAt += count;
    }

    // A value outside what the machine can hold.
    void Check(bool ok, const char* what, int64_t value)
    {
        if (!ok)
            Fail(std::string(what) + " hat den Wert " + std::to_string(value) + ", den es nicht geben kann.");
    }
    // The first fault wins. Later ones can be mere consequences of the zeros read after it, and
    // would hide the real place.
    void Fail(const std::string& text)
    {
        if (!m_fault)
            m_fault = text;
    }
    bool AtEnd() const { return m_nAt == m_nSize; }
    const std::optional<std::string>& Fault() const { return m_fault; }

private:
    // The subtraction cannot wrap, since m_nAt never passes m_nSize; adding `count` to m_nAt
    // instead could overflow for a large count. With 10 bytes in all and 8 read, a count of 2 fits
    // and a count of 3 is a fault.
    bool Fits(std::size_t count)
    {
        if (m_fault)
            return false;
        if (count > m_nSize - m_nAt)
        {
            Fail("Ein Feld reicht über das Ende der Daten hinaus.");
            return false;
        }
        return true;
    }
    bool Take(std::size_t count)
    {
        if (!Fits(count))
            return false;
        m_nAt += count;
        return true;
    }
    // Take moves m_nAt first, so the field begins at m_nAt - count. The bytes 34 12 read with a
    // count of 2 give 0x34 | 0x12 << 8 = 0x1234. Either the whole field is read or none of it.
    uint64_t Little(int count)
    {
        if (!Take(static_cast<std::size_t>(count)))
            return 0;
        uint64_t value = 0;
        for (int i = 0; i < count; ++i)
            value |= static_cast<uint64_t>(m_pBytes[m_nAt - count + i]) << (8 * i);
        return value;
    }

    const uint8_t* m_pBytes;
    std::size_t m_nSize;
    std::size_t m_nAt = 0;
    std::optional<std::string> m_fault;
};

// The name is cut to what CStateReader::String accepts, so a long file name cannot make a state
// that is refused when read back. The cut counts bytes, not characters.
void WriteFile(CStateWriter& out, const CLoadedFile& file)
{
    out.U8(file.loaded ? 1 : 0);
    out.String(file.name.substr(0, STATE_MAX_NAME_BYTES));
    out.U64(file.size);
    out.U32(file.crc32);
}

// Reads the fields in WriteFile's order. `what` names the entry in the message, both for a flag
// other than 0 or 1 and for a name that is too long.
void ReadFile(CStateReader& in, CLoadedFile& file, const char* what)
{
    const uint8_t loaded = in.U8();
    in.Check(loaded <= 1, what, loaded);
    file.loaded = loaded != 0;
    in.String(file.name, what);
    file.size = in.U64();
    file.crc32 = in.U32();
}

// Each byte is widened before the shift: as a plain int, a top byte of 0x80 or more shifted by 24
// would run into the sign bit. The bytes 10 01 00 00 give 0x0110 = 272.
uint32_t ReadU32At(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

} // namespace

// Only reads the processor. The fields are copied one by one, so a register added to
// CProcessorState needs a line here, one in ApplyProcessorState and one each in the encoder and
// the decoder.
void CaptureProcessorState(const z80& machine, CProcessorState& cpu)
{
    cpu.A = machine.A;
    cpu.B = machine.B;
    cpu.C = machine.C;
    cpu.D = machine.D;
    cpu.E = machine.E;
    cpu.H = machine.H;
    cpu.L = machine.L;
    cpu.F = machine.F;
    cpu.A_ = machine.A_;
    cpu.B_ = machine.B_;
    cpu.C_ = machine.C_;
    cpu.D_ = machine.D_;
    cpu.E_ = machine.E_;
    cpu.H_ = machine.H_;
    cpu.L_ = machine.L_;
    cpu.F_ = machine.F_;
    cpu.IX = machine.IX;
    cpu.IY = machine.IY;
    cpu.SP = machine.SP;
    cpu.PC = machine.PC;
    cpu.I = machine.I;
    cpu.R = machine.R;
    cpu.IFF = machine.IFF;
    cpu.IM = static_cast<uint8_t>(machine.IM);
    // The host's own request bits are masked out, so they do not become part of a saved state; the
    // decoder refuses values above z80::INT_MASKABLE.
    cpu.intRequest = static_cast<uint8_t>(machine.IntRequest.load() & ~z80::INT_HOST_BITS);
    // Brought to exactly 0 or 1, the only values the decoder lets through.
    cpu.running = machine.Running ? 1 : 0;
    cpu.stopCode = static_cast<uint8_t>(machine.StopCode);
}

// The reverse of CaptureProcessorState, with two fields that are not plain assignments: R goes in
// through LoadR, and the interrupt request is raised through IntRequest.
void ApplyProcessorState(const CProcessorState& cpu, z80& machine)
{
    machine.A = cpu.A;
    machine.B = cpu.B;
    machine.C = cpu.C;
    machine.D = cpu.D;
    machine.E = cpu.E;
    machine.H = cpu.H;
    machine.L = cpu.L;
    machine.F = cpu.F;
    machine.A_ = cpu.A_;
    machine.B_ = cpu.B_;
    machine.C_ = cpu.C_;
    machine.D_ = cpu.D_;
    machine.E_ = cpu.E_;
    machine.H_ = cpu.H_;
    machine.L_ = cpu.L_;
    machine.F_ = cpu.F_;
    machine.IX = cpu.IX;
    machine.IY = cpu.IY;
    machine.SP = cpu.SP;
    machine.PC = cpu.PC;
    machine.I = cpu.I;
    machine.LoadR(cpu.R);
    machine.IFF = cpu.IFF;
    machine.IM = cpu.IM;
    machine.IntRequest.Raise(cpu.intRequest);
    machine.Running = cpu.running;
    machine.StopCode = cpu.stopCode;
}

// Fills in the processor, the counts, the memory, the panel and the loaded files. The terminal
// flag, the two serial queues, the clock rate and the breakpoints are not touched here: they stay
// as the caller has them in `state`. The calling thread must be one that may touch the processor,
// as the assertion demands.
void CaptureMachineState(CTrainerMachine& machine, CMachineState& state)
{
    VEK_ASSERT_MAY_TOUCH_PROCESSOR(machine);
    CaptureProcessorState(machine, state.cpu);
    // CountRun has to come before the three totals are read from RunCounts.
    machine.CountRun();
    state.tStates = machine.RunCounts().TStates();
    state.instructions = machine.RunCounts().Instructions();
    state.haltPasses = machine.RunCounts().HaltPasses();
    state.memory.assign(machine.Memory().begin(), machine.Memory().end());
    // Without a panel the devices are those of a board just switched on.
    state.panel = CPanelState{};
    if (const CTrainerPanel* panel = machine.GetPanel())
        panel->SavePanelState(state.panel);
    state.roms = machine.LoadedRomImages();
    state.program = machine.LoadedProgram();
}

// Puts back what CaptureMachineState takes. The terminal flag, the serial queues, the clock rate
// and the breakpoints in `state` are not applied here and remain the caller's business. Without a
// panel the saved devices are passed over.
void ApplyMachineState(const CMachineState& state, CTrainerMachine& machine)
{
    VEK_ASSERT_MAY_TOUCH_PROCESSOR(machine);
    ApplyProcessorState(state.cpu, machine);
    // The whole saved memory goes in from address 0, ROM contents included, so the program runs on
    // with the ROMs it was saved with.
    machine.StoreMemory(0, state.memory.data(), state.memory.size());
    machine.CountRun();
    // After CountRun, so that the saved totals are the last thing written to the counts.
    machine.RestoreRunCounts(state.tStates, state.instructions, state.haltPasses);
    if (CTrainerPanel* panel = machine.GetPanel())
        panel->RestorePanelState(state.panel);
    // Names, sizes and checksums only; the contents came with the memory above.
    machine.SetLoadedFiles(state.roms, state.program);
}

// Writes header, body and checksum in one pass. The length is known only at the end, so a zero
// holds its place, and the checksum comes last because it covers everything before it, the length
// included. No values are checked here: a state outside the decoder's limits would be written and
// then refused on reading.
std::vector<uint8_t> EncodeMachineState(const CMachineState& state)
{
    CStateWriter out;
    out.Bytes(STATE_MAGIC);
    out.U16(STATE_FORMAT_VERSION);
    out.U16(0); // flags, none defined
    out.U32(0); // the total length, filled in below

    const CProcessorState& cpu = state.cpu;
    for (uint8_t r : {cpu.A, cpu.B, cpu.C, cpu.D, cpu.E, cpu.H, cpu.L})
        out.U8(r);
    out.U32(cpu.F);
    for (uint8_t r : {cpu.A_, cpu.B_, cpu.C_, cpu.D_, cpu.E_, cpu.H_, cpu.L_})
        out.U8(r);
    out.U32(cpu.F_);
    for (uint16_t r : {cpu.IX, cpu.IY, cpu.SP, cpu.PC})
        out.U16(r);
    out.U8(cpu.I);
    out.U32(cpu.R);
    out.U8(cpu.IFF);
    out.U8(cpu.IM);
    out.U8(cpu.intRequest);
    out.U8(cpu.running);
    out.U8(cpu.stopCode);

    out.U64(state.tStates);
    out.U64(state.instructions);
    out.U64(state.haltPasses);
    // No count goes before the memory, unlike the serial queues: the reader expects exactly the
    // size a fresh CMachineState has, so `state.memory` must have that size.
    out.Bytes(state.memory.data(), state.memory.size());

    const CPanelState& panel = state.panel;
    out.Bytes(panel.digitPatterns);
    out.Bytes(panel.digitsLit);
    out.Bytes(panel.fifo);
    out.U32(static_cast<uint32_t>(panel.fifoCount));
    out.U8(panel.command);
    out.U8(static_cast<uint8_t>(panel.lastKey));
    out.Bytes(panel.userPatterns);
    out.Bytes(panel.userLit);
    out.U8(panel.leds);
    out.U8(panel.switches);

    out.U8(state.terminalAttached ? 1 : 0);
    out.Block(state.serialToTerminal);
    out.Block(state.serialToFirmware);
    out.U32(state.clockHz);
    // The addresses must be strictly ascending, as the decoder refuses any other order and any
    // address that occurs twice.
    out.U32(static_cast<uint32_t>(state.breakpoints.size()));
    for (uint16_t address : state.breakpoints)
        out.U16(address);
    // The number of ROM entries is not written; it is fixed by the type of `roms`, and changing it
    // changes the format.
    for (const CLoadedFile& rom : state.roms)
        WriteFile(out, rom);
    WriteFile(out, state.program);

    std::vector<uint8_t>& bytes = out.Result();
    // Offset 12 is the place of the length: 8 bytes of magic, 2 of version and 2 of flags come
    // before it. The checksum is not yet appended, so its size is added: 1000 bytes so far and a
    // trailer of 4 would give 1004.
    out.PutU32At(12, static_cast<uint32_t>(bytes.size() + STATE_TRAILER_SIZE));
    // The checksum is computed over the finished bytes before U32 appends it, so it does not
    // include itself.
    out.U32(Crc32(bytes.data(), bytes.size()));
    // `bytes` refers to the writer's member, so without the move the whole image would be copied.
    return std::move(bytes);
}

// Checks from the outside in: magic, minimum size, version, length, checksum, then the fields.
// Each step relies on the ones before it, and the order also decides which message the user sees.
// `reason` is set only on failure.
bool DecodeMachineState(const uint8_t* bytes, std::size_t size, CMachineState& state, std::string& reason)
{
    // The header first: what the file is, which format, how long it says it is.
    const std::size_t magicSeen = std::min(size, STATE_MAGIC.size());
    if (size == 0)
    {
        reason = "Die Datei ist leer.";
        return false;
    }
    if (!std::equal(bytes, bytes + magicSeen, STATE_MAGIC.begin()))
    {
        reason = "Das ist keine Zustandsdatei des VekTrainers.";
        return false;
    }
    if (size < STATE_HEADER_SIZE + STATE_TRAILER_SIZE)
    {
        reason = "Die Datei ist unvollständig: Sie endet nach " + std::to_string(size) + " Bytes.";
        return false;
    }
    // Looked at before length and checksum, so that a newer format gets its own message even if it
    // lays out the rest differently. Version 0 gets past here and is caught by the check on the
    // format number further down.
    const uint16_t version = static_cast<uint16_t>(bytes[8] | bytes[9] << 8);
    if (version > STATE_FORMAT_VERSION)
    {
        reason = "Die Datei stammt von einer neueren Version des Programms (Format " +
                 std::to_string(version) + "; diese Version liest Format " +
                 std::to_string(STATE_FORMAT_VERSION) + ").";
        return false;
    }
    const uint32_t length = ReadU32At(bytes + 12);
    if (length > size)
    {
        reason = "Die Datei ist unvollständig: " + std::to_string(size) + " von " + std::to_string(length) +
                 " Bytes.";
        return false;
    }
    if (length < size)
    {
        reason = "Die Datei ist beschädigt: Sie ist länger, als ihr Kopf angibt (" + std::to_string(size) +
                 " statt " + std::to_string(length) + " Bytes).";
        return false;
    }
    // From here the length in the header equals `size`, so the last bytes are the trailer and the
    // checksum covers all before them, as in EncodeMachineState.
    if (Crc32(bytes, size - STATE_TRAILER_SIZE) != ReadU32At(bytes + size - STATE_TRAILER_SIZE))
    {
        reason = "Die Datei ist beschädigt: Ihre Prüfsumme stimmt nicht.";
        return false;
    }

    // Then every field, into a state of its own, so that `state` changes only when all of it is right.
    CMachineState read;
    // Starts behind the magic and the version, at the flags, and ends before the checksum. The
    // flags take bytes 10 and 11, the length 12 to 15, and the registers follow from 16.
    CStateReader in(bytes + 10, size - 10 - STATE_TRAILER_SIZE);
    const uint16_t flags = in.U16();
    in.Check(version >= 1, "Die Formatnummer", version);
    in.Check(flags == 0, "Das Feld der Merkmale", flags);
    in.U32(); // the length, checked above

    CProcessorState& cpu = read.cpu;
    for (uint8_t* r : {&cpu.A, &cpu.B, &cpu.C, &cpu.D, &cpu.E, &cpu.H, &cpu.L})
        *r = in.U8();
    cpu.F = in.U32();
    // F is stored in 32 bits but has only 8 that count, so a larger value is a fault and is not
    // cut down silently. The same holds for F'.
    in.Check(cpu.F <= 0xFF, "F", cpu.F);
    for (uint8_t* r : {&cpu.A_, &cpu.B_, &cpu.C_, &cpu.D_, &cpu.E_, &cpu.H_, &cpu.L_})
        *r = in.U8();
    cpu.F_ = in.U32();
    in.Check(cpu.F_ <= 0xFF, "F'", cpu.F_);
    for (uint16_t* r : {&cpu.IX, &cpu.IY, &cpu.SP, &cpu.PC})
        *r = in.U16();
    cpu.I = in.U8();
    cpu.R = in.U32();
    cpu.IFF = in.U8();
    in.Check(cpu.IFF <= 3, "IFF", cpu.IFF);
    cpu.IM = in.U8();
    in.Check(cpu.IM <= 2, "IM", cpu.IM);
    cpu.intRequest = in.U8();
    in.Check(cpu.intRequest <= z80::INT_MASKABLE, "Die Unterbrechungsanforderung", cpu.intRequest);
    cpu.running = in.U8();
    in.Check(cpu.running <= 1, "Der Laufzustand", cpu.running);
    cpu.stopCode = in.U8();
    // Zero or one of the processor's two stop codes; every other number is refused.
    in.Check(cpu.stopCode == 0 || cpu.stopCode == z80::STOP_INVALID ||
                 cpu.stopCode == z80::STOP_INVALID_INDEXED,
             "Der Haltegrund", cpu.stopCode);

    read.tStates = in.U64();
    read.instructions = in.U64();
    read.haltPasses = in.U64();
    // The size comes from the fresh CMachineState, not from the file. If too few bytes are left,
    // the memory is zeroed and the fault noted.
    in.Bytes(read.memory.data(), read.memory.size());

    CPanelState& panel = read.panel;
    in.Bytes(panel.digitPatterns);
    in.Bytes(panel.digitsLit);
    in.Bytes(panel.fifo);
    panel.fifoCount = static_cast<int32_t>(in.U32());
    in.Check(panel.fifoCount <= CPanelState::FIFO_SIZE, "Die Zahl der Tasten im Tastenpuffer",
             panel.fifoCount);
    panel.command = in.U8();
    panel.lastKey = in.U8();
    in.Check(panel.lastKey <= CPanelState::NO_KEY, "Der letzte Tastencode", panel.lastKey);
    in.Bytes(panel.userPatterns);
    in.Bytes(panel.userLit);
    panel.leds = in.U8();
    panel.switches = in.U8();
    for (uint8_t lit : panel.digitsLit)
        in.Check(lit <= 1, "Eine Ziffer der Anzeige", lit);
    for (uint8_t lit : panel.userLit)
        in.Check(lit <= 1, "Eine Ziffer der Benutzeranzeige", lit);

    const uint8_t attached = in.U8();
    in.Check(attached <= 1, "Das Feld des Terminals", attached);
    read.terminalAttached = attached != 0;
    in.Block(read.serialToTerminal, "Die Warteschlange zum Terminal", STATE_MAX_SERIAL_BYTES);
    in.Block(read.serialToFirmware, "Die Warteschlange vom Terminal", STATE_MAX_SERIAL_BYTES);
    read.clockHz = in.U32();
    // 0 is accepted besides the range from CPacer::MIN_HZ to CPacer::MAX_HZ, both ends included.
    in.Check(read.clockHz == 0 || (read.clockHz >= CPacer::MIN_HZ && read.clockHz <= CPacer::MAX_HZ),
             "Der Prozessortakt", read.clockHz);
    const uint32_t breakpoints = in.U32();
    // 65536 is the number of different 16-bit addresses, so a strictly ascending list cannot be
    // longer.
    in.Check(breakpoints <= 65536, "Die Zahl der Haltepunkte", breakpoints);
    // Ends at the first fault, so a wrong count of, say, four thousand million does not run the
    // loop: the check above has already noted the fault.
    for (uint32_t i = 0; i < breakpoints && !in.Fault(); ++i)
    {
        const uint16_t address = in.U16();
        // Strictly greater, so duplicates are refused too: 0x0100 followed by 0x0100 is a fault,
        // 0x0100 followed by 0x0101 is not.
        in.Check(read.breakpoints.empty() || address > read.breakpoints.back(),
                 "Die Haltepunkte sind nicht aufsteigend geordnet: Ein Haltepunkt", address);
        read.breakpoints.push_back(address);
    }
    for (CLoadedFile& rom : read.roms)
        ReadFile(in, rom, "Der Eintrag eines ROM-Abbilds");
    ReadFile(in, read.program, "Der Eintrag der Programmdatei");
    // Bytes left over mean that the counts in the file do not describe its contents, even though
    // length and checksum agree.
    if (!in.Fault() && !in.AtEnd())
        in.Fail("Nach dem letzten Feld folgen noch Daten.");

    if (in.Fault())
    {
        reason = "Die Datei ist beschädigt: " + *in.Fault();
        return false;
    }
    state = std::move(read);
    return true;
}

// `state` changes only on success, since DecodeMachineState assigns it last; on failure `message`
// holds the path and the cause.
bool ReadStateFile(const std::filesystem::path& path, CMachineState& state, std::string& message)
{
    int error = 0;
    const CFilePtr file = OpenRegularFile(path, "rb", &error);
    if (!file)
    {
        message = QuotedPath(path) + (error == NOT_REGULAR_FILE ? std::string(" ist keine gewöhnliche Datei.")
                                                                : ": " + SystemErrorText(error) + ".");
        return false;
    }
    // Anything longer than the largest state this format can hold is no state file of it.
    constexpr std::size_t MAX_SIZE = 65536 + 2 * STATE_MAX_SERIAL_BYTES + 2 * 65536 + 4 * 16384;
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    // The size is measured while reading, after every chunk, so a file that is too large is given
    // up at most one buffer past the limit and never read whole.
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, file.get()))
    {
        bytes.insert(bytes.end(), buffer, buffer + n);
        if (bytes.size() > MAX_SIZE)
        {
            message = QuotedPath(path) + ": Die Datei ist zu groß für eine Zustandsdatei.";
            return false;
        }
    }
    // fread returns 0 both at the end and on an error; only ferror tells them apart. Without this
    // a read error would show up as an incomplete file.
    if (std::ferror(file.get()))
    {
        message = QuotedPath(path) + ": " + SystemErrorText(errno) + ".";
        return false;
    }
    std::string reason;
    if (!DecodeMachineState(bytes.data(), bytes.size(), state, reason))
    {
        message = QuotedPath(path) + ": " + reason;
        return false;
    }
    return true;
}

// The image is complete in memory before the file is touched. `message` is set only when
// ReplaceFile reports an error.
bool WriteStateFile(const std::filesystem::path& path, const CMachineState& state, std::string& message)
{
    const std::vector<uint8_t> bytes = EncodeMachineState(state);
    const int error = ReplaceFile(path, bytes.data(), bytes.size());
    if (error == 0)
        return true;
    message = QuotedPath(path) + (error == NOT_REGULAR_FILE ? std::string(" ist keine gewöhnliche Datei.")
                                                            : ": " + SystemErrorText(error) + ".");
    return false;
}

// Gives an empty string when all images agree, otherwise one sentence listing those that differ.
// Entries are matched by index, so the machine's images and ROM_IMAGES must have the same order as
// `state.roms`.
std::string CompareRomImages(const CMachineState& state, const CTrainerMachine& machine)
{
    std::string differing;
    for (std::size_t i = 0; i < state.roms.size(); ++i)
    {
        const CLoadedFile& saved = state.roms[i];
        const CLoadedFile& now = machine.LoadedRomImages()[i];
        // The file name is left out on purpose of the comparison's result: the same contents under
        // another name count as equal. An image loaded on one side only differs and shows as
        // "keins" on the other.
        if (saved.loaded == now.loaded && saved.size == now.size && saved.crc32 == now.crc32)
            continue;
        differing.append(differing.empty() ? "" : ", ").append(CTrainerMachine::ROM_IMAGES[i].name);
        differing.append(" (gespeichert ")
            .append(saved.loaded ? Hex32(saved.crc32) : std::string("keins"))
            .append(", jetzt ")
            .append(now.loaded ? Hex32(now.crc32) : std::string("keins"))
            .append(")");
    }
    if (differing.empty())
        return {};
    return "Der Zustand wurde mit anderen ROM-Abbildern gespeichert als den jetzt geladenen: " + differing +
           ". Er enthält den ganzen Speicher und läuft mit den ROM-Inhalten, mit denen er gespeichert wurde.";
}
