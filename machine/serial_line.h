// The serial line to a terminal inside the program: a bounded queue in each direction.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

// The firmware's side runs in the processor thread (the bus), the terminal's side in the window thread.
// Both queues are bounded: a full transmit queue makes the transmitter read not ready, as a client that
// takes no more does, and the terminal offers only as many bytes as the receive queue has room for and
// keeps the rest itself, so no byte is lost on the way.
class CSerialLine
{
public:
    static constexpr std::size_t TRANSMIT_CAPACITY = 4096; // firmware to terminal
    static constexpr std::size_t RECEIVE_CAPACITY = 1024;  // terminal to firmware

    // The firmware's side.
    bool IsTransmitReady() const;
    bool IsReceiveWaiting() const;
    // Queues a byte for the terminal; false (the byte is lost) when the queue is full.
    bool Transmit(std::uint8_t value);
    // Takes the oldest byte from the terminal; false when none is waiting.
    bool Receive(std::uint8_t* value);

    // The terminal's side. Takes up to `count` of the bytes the firmware sent, oldest first; returns how many.
    std::size_t TakeTransmitted(std::uint8_t* bytes, std::size_t count);
    // Queues as many of the bytes as there is room for; returns how many.
    std::size_t Send(const std::uint8_t* bytes, std::size_t count);
    // Drops whatever waits in either direction.
    void Clear();
    // Drops what the terminal sent and the firmware has not read.
    void DropReceived();
    // What waits in each direction, oldest first: sent by the firmware and not yet taken by the terminal,
    // and sent by the terminal and not yet read by the firmware. For a machine state file.
    void SaveQueues(std::vector<std::uint8_t>& transmitted, std::vector<std::uint8_t>& received) const;
    // Puts such queues in place of what waits now; false, and nothing changed, when either holds more
    // than its queue's capacity.
    bool RestoreQueues(const std::vector<std::uint8_t>& transmitted,
                       const std::vector<std::uint8_t>& received);

private:
    // A ring of bytes; the lock of the line is held for every access.
    template <std::size_t N> struct CRing
    {
        std::array<std::uint8_t, N> m_bytes{};
        std::size_t m_nHead = 0; // index of the oldest byte
        std::size_t m_nCount = 0;

        bool Push(std::uint8_t value)
        {
            if (m_nCount == N)
                return false;
            m_bytes[(m_nHead + m_nCount++) % N] = value;
            return true;
        }
        void CopyTo(std::vector<std::uint8_t>& bytes) const
        {
            bytes.clear();
            for (std::size_t i = 0; i < m_nCount; ++i)
                bytes.push_back(m_bytes[(m_nHead + i) % N]);
        }
        bool Pop(std::uint8_t* value)
        {
            if (m_nCount == 0)
                return false;
            *value = m_bytes[m_nHead];
            m_nHead = (m_nHead + 1) % N;
            --m_nCount;
            return true;
        }
    };

    mutable std::mutex m_lock;
    CRing<TRANSMIT_CAPACITY> m_transmit;
    CRing<RECEIVE_CAPACITY> m_receive;
};
