// The keyboard/display controller: display RAM writes, the key FIFO, status and the Clear command.
#include <limits>

#include "machine/trainer_commands.h"
#include "panel/keypad.h"

namespace
{
constexpr std::uint8_t COMMAND_MASK = 0xE0;
constexpr std::uint8_t COMMAND_WRITE_DISPLAY = 0x80;
constexpr std::uint8_t COMMAND_CLEAR = 0xC0;
constexpr std::uint8_t AUTO_INCREMENT = 0x10;

constexpr std::uint8_t CLEAR_DISPLAY = 0x11; // clear display (bit 4) or clear all (bit 0)
constexpr std::uint8_t CLEAR_FIFO = 0x03;    // clear FIFO (bit 1) or clear all (bit 0)

constexpr std::uint8_t STATUS_FULL = 0x08;
constexpr std::uint8_t STATUS_UNDERRUN = 0x10;
constexpr std::uint8_t STATUS_OVERRUN = 0x20;

constexpr std::int32_t FIFO_SIZE = 8;
static_assert(FIFO_SIZE == CPanelState::FIFO_SIZE && KEY_CODE_NONE == CPanelState::NO_KEY);
} // namespace

std::uint8_t CKeyPad::ReadData()
{
    std::lock_guard lock(m_lock);
    std::uint8_t result = 0xFF;
    if (m_nFifoCount >= 1)
    {
        result = m_fifo[0];
        for (int i = 0; i < FIFO_SIZE - 1; ++i)
            m_fifo[i] = m_fifo[i + 1];
    }
    // Every read counts, so reads of an empty FIFO drive the count below zero. A firmware polling the data
    // port would run the count past its lowest value within a minute; it stops there, which reads the
    // same as any other negative count.
    if (m_nFifoCount > std::numeric_limits<std::int32_t>::min())
        --m_nFifoCount;
    return result;
}

std::uint8_t CKeyPad::ReadStatus()
{
    std::lock_guard lock(m_lock);
    if (m_nFifoCount < 0)
        return STATUS_UNDERRUN;
    // The full bit already shows at seven entries; with eight the count bits read 0.
    std::uint8_t status = static_cast<std::uint8_t>(m_nFifoCount & 7);
    if (m_nFifoCount == 7)
        status |= STATUS_FULL;
    if (m_nFifoCount > 7)
        status |= STATUS_OVERRUN;
    return status;
}

void CKeyPad::WriteData(std::uint8_t value, CWnd* wnd)
{
    CRect changed;
    {
        std::lock_guard lock(m_lock);
        if ((m_nCommand & COMMAND_MASK) != COMMAND_WRITE_DISPLAY)
            return;
        // Display RAM addresses 8 to 15 alias digits 0 to 7.
        C7SegDisplay& digit = m_digits[m_nCommand & 7];
        digit.m_nSegments.store(value, std::memory_order_relaxed);
        digit.m_bOn.store(1, std::memory_order_relaxed);
        // The whole painted area: the background margin and the decimal point reach past the rectangle.
        changed = C7SegDisplay::PaintedRect(digit);
        // The address field counts on and wraps from 15 to 0; command and flag stay.
        if (m_nCommand & AUTO_INCREMENT)
            m_nCommand = static_cast<std::uint8_t>((m_nCommand & 0xF0) | ((m_nCommand + 1) & 0x0F));
    }
    if (wnd != nullptr)
        wnd->InvalidateRect(&changed, false);
}

void CKeyPad::WriteCommand(std::uint8_t value, CWnd* wnd)
{
    CRect changed[8];
    int count = 0;
    {
        std::lock_guard lock(m_lock);
        m_nCommand = value;
        if ((value & COMMAND_MASK) != COMMAND_CLEAR)
            return;
        const unsigned cleared = Clear(value);
        for (int i = 0; i < 8; ++i)
            if (cleared & (1u << i))
                changed[count++] = C7SegDisplay::PaintedRect(m_digits[i]);
    }
    if (wnd != nullptr)
        for (int i = 0; i < count; ++i)
            wnd->InvalidateRect(&changed[i], false);
}

unsigned CKeyPad::Clear(std::uint8_t command)
{
    // The blanking code in bits 3 and 2 is ignored: a cleared digit has pattern 0 and keeps its lit state.
    // The FIFO bytes stay; only the count is emptied.
    unsigned cleared = 0;
    if (command & CLEAR_DISPLAY)
        for (int i = 0; i < 8; ++i)
            if (m_digits[i].m_nSegments.exchange(0, std::memory_order_relaxed) != 0)
                cleared |= 1u << i;
    if (command & CLEAR_FIFO)
        m_nFifoCount = 0;
    return cleared;
}

void CKeyPad::KeyInput(std::int32_t code, CWnd* wnd)
{
    {
        std::lock_guard lock(m_lock);
        if (code != m_nLastKey)
        {
            if (code != KEY_CODE_NONE)
            {
                // A key after an underrun starts the FIFO afresh; a key arriving at a full FIFO is lost.
                if (m_nFifoCount < 0)
                    m_nFifoCount = 0;
                if (m_nFifoCount < FIFO_SIZE)
                    m_fifo[m_nFifoCount++] = static_cast<std::uint8_t>(code);
            }
            m_nLastKey = code;
            m_nKeyInputs.fetch_add(1, std::memory_order_relaxed);
        }
    }
    // The reset key asks for a Reset on every call that finds it pressed, queued or not.
    if (code == KEY_CODE_RESET && wnd != nullptr)
        wnd->PostCommand(ID_CONTROL_RESET);
}

void CKeyPad::ResetPanel(CWnd* wnd)
{
    {
        std::lock_guard lock(m_lock);
        m_nFifoCount = 0;
        for (C7SegDisplay& digit : m_digits)
            digit.m_bOn.store(0, std::memory_order_relaxed);
        for (int i = 0; i < FIFO_SIZE - 1; ++i)
            m_fifo[i] = 0;
    }
    if (wnd != nullptr)
        wnd->InvalidateRect(nullptr, true);
}

void CKeyPad::SaveState(CPanelState& state) const
{
    std::lock_guard lock(m_lock);
    for (int i = 0; i < 8; ++i)
    {
        state.digitPatterns[i] =
            static_cast<std::uint8_t>(m_digits[i].m_nSegments.load(std::memory_order_relaxed));
        state.digitsLit[i] = m_digits[i].m_bOn.load(std::memory_order_relaxed) != 0 ? 1 : 0;
    }
    for (int i = 0; i < FIFO_SIZE; ++i)
        state.fifo[i] = m_fifo[i];
    state.fifoCount = m_nFifoCount;
    state.command = m_nCommand;
    state.lastKey = m_nLastKey;
}

void CKeyPad::RestoreState(const CPanelState& state)
{
    std::lock_guard lock(m_lock);
    for (int i = 0; i < 8; ++i)
    {
        m_digits[i].m_nSegments.store(state.digitPatterns[i], std::memory_order_relaxed);
        m_digits[i].m_bOn.store(state.digitsLit[i] != 0 ? 1 : 0, std::memory_order_relaxed);
    }
    for (int i = 0; i < FIFO_SIZE; ++i)
        m_fifo[i] = state.fifo[i];
    m_nFifoCount = state.fifoCount;
    m_nCommand = state.command;
    m_nLastKey = state.lastKey;
}
