// Real-time pacing of the processor, and the frequencies as the user reads and types them.
#include "machine/pacer.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>

#include "machine/processor_wait.h"

CSteadyPacerClock& CSteadyPacerClock::Instance()
{
    static CSteadyPacerClock clock;
    return clock;
}

int64_t CSteadyPacerClock::Now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool CSteadyPacerClock::SleepUntil(int64_t deadline, CProcessorWait& wait)
{
    return wait.WaitUntil(CProcessorWait::Clock::time_point(std::chrono::nanoseconds(deadline)));
}

void CPacer::SetFrequency(uint32_t hz)
{
    if (hz == m_nHz)
        return;
    const bool spent = SliceSpent();
    // Paced before: the new frequency goes on from the emulated time reached. Unpaced before: from now.
    m_nEpoch = m_nHz ? Deadline() : m_pClock->Now();
    m_nCycles = 0;
    m_nHz = hz;
    if (!hz)
        m_nSliceEnd = UINT64_MAX;
    else if (spent)
        m_nSliceEnd = 0; // the waiting processor still waits for the time it had run ahead
    else
        OpenSlice();
}

void CPacer::Start()
{
    m_nEpoch = m_pClock->Now();
    m_nCycles = 0;
    if (m_nHz)
        OpenSlice();
    else
        m_nSliceEnd = UINT64_MAX;
}

bool CPacer::WaitForSlice(CProcessorWait& wait)
{
    if (!SliceSpent())
        return true;
    for (;;)
    {
        const int64_t now = m_pClock->Now();
        const int64_t due = Deadline();
        if (now >= due)
        {
            if (now - due > MAX_LAG_NS)
            {
                m_nEpoch = now;
                m_nCycles = 0;
            }
            OpenSlice();
            return true;
        }
        if (!m_pClock->SleepUntil(due, wait))
            return false;
    }
}

int64_t CPacer::Deadline() const
{
    // The reference point moves on by whole seconds (OpenSlice), so the product stays far from overflow.
    return m_nEpoch + static_cast<int64_t>(m_nCycles * NS_PER_SECOND / m_nHz);
}

void CPacer::OpenSlice()
{
    // A whole second of T-states becomes exactly one second of the reference point: nothing is rounded.
    while (m_nCycles >= m_nHz)
    {
        m_nEpoch += NS_PER_SECOND;
        m_nCycles -= m_nHz;
    }
    const uint64_t slice = std::max<uint64_t>(1, static_cast<uint64_t>(m_nHz) * SLICE_NS / NS_PER_SECOND);
    m_nSliceEnd = m_nCycles + slice;
}

std::optional<uint32_t> ParseFrequency(const std::string& text, bool allowUnpaced)
{
    std::size_t begin = text.find_first_not_of(" \t");
    std::size_t end = text.find_last_not_of(" \t");
    if (begin == std::string::npos)
        return std::nullopt;
    std::string number = text.substr(begin, end - begin + 1);
    // Digits with at most one decimal sign and a digit on at least one side of it; nothing else (no sign,
    // no exponent), so that the conversion below sees only what the user plainly meant.
    int separators = 0;
    int digits = 0;
    for (char& c : number)
    {
        if (c == ',' || c == '.')
        {
            c = '.';
            ++separators;
        }
        else if (c >= '0' && c <= '9')
            ++digits;
        else
            return std::nullopt;
    }
    if (separators > 1 || digits == 0 || digits > 12)
        return std::nullopt;
    double mhz = 0;
    const auto [last, error] = std::from_chars(number.data(), number.data() + number.size(), mhz);
    if (error != std::errc() || last != number.data() + number.size())
        return std::nullopt;
    if (mhz == 0)
        return allowUnpaced ? std::optional<uint32_t>(0) : std::nullopt;
    const double hz = std::round(mhz * 1e6);
    if (hz < CPacer::MIN_HZ || hz > CPacer::MAX_HZ)
        return std::nullopt;
    return static_cast<uint32_t>(hz);
}

namespace
{

// A fixed-point number with a decimal comma, independent of the C locale.
std::string FixedWithComma(long long scaled, int decimals)
{
    long long unit = 1;
    for (int i = 0; i < decimals; ++i)
        unit *= 10;
    std::string text = std::to_string(scaled / unit);
    if (decimals > 0)
    {
        std::string fraction = std::to_string(scaled % unit);
        text += ',' + std::string(static_cast<std::size_t>(decimals) - fraction.size(), '0') + fraction;
    }
    return text;
}

} // namespace

std::string FormatFrequency(double hz)
{
    const double mhz = std::isfinite(hz) && hz > 0 ? hz / 1e6 : 0;
    // Three significant digits: the decimals follow the size once rounding has settled it.
    int decimals = 2;
    if (std::round(mhz * 100) >= 1000)
        decimals = std::round(mhz * 10) >= 1000 ? 0 : 1;
    const double scale = decimals == 2 ? 100 : decimals == 1 ? 10 : 1;
    return FixedWithComma(std::llround(std::min(mhz, 1e12) * scale), decimals) + " MHz";
}

std::string FormatMHz(uint32_t hz)
{
    const uint64_t khz = (static_cast<uint64_t>(hz) + 500) / 1000;
    std::string text = std::to_string(khz / 1000);
    unsigned fraction = static_cast<unsigned>(khz % 1000);
    if (fraction)
    {
        std::string digits = std::to_string(fraction);
        digits = std::string(3 - digits.size(), '0') + digits;
        digits.erase(digits.find_last_not_of('0') + 1);
        text += ',' + digits;
    }
    return text;
}
