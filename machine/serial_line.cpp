// The serial line to a terminal inside the program: a bounded queue in each direction.
#include "machine/serial_line.h"

// Passes bytes between the firmware and the terminal through two rings guarded by one mutex.
// Transmit fills the ring that TakeTransmitted empties, and Send fills the ring that Receive
// empties. Each method holds the lock for its whole work, so a block transfer, a clear or a
// restore is never seen half done. The state may change once the lock is released, so the result
// of the transfer itself is what counts.
bool CSerialLine::IsTransmitReady() const
{
    std::lock_guard lock(m_lock);
    return m_transmit.m_nCount < TRANSMIT_CAPACITY;
}

bool CSerialLine::IsReceiveWaiting() const
{
    std::lock_guard lock(m_lock);
    return m_receive.m_nCount > 0;
}

bool CSerialLine::Transmit(std::uint8_t value)
{
    std::lock_guard lock(m_lock);
    return m_transmit.Push(value);
}

bool CSerialLine::Receive(std::uint8_t* value)
{
    std::lock_guard lock(m_lock);
    return m_receive.Pop(value);
}

std::size_t CSerialLine::TakeTransmitted(std::uint8_t* bytes, std::size_t count)
{
    std::lock_guard lock(m_lock);
    std::size_t taken = 0;
    // The count is tested before Pop, so no byte leaves the queue without a place in the buffer:
    // with 10 waiting and a count of 4, 6 stay queued.
    while (taken < count && m_transmit.Pop(&bytes[taken]))
        ++taken;
    return taken;
}

std::size_t CSerialLine::Send(const std::uint8_t* bytes, std::size_t count)
{
    std::lock_guard lock(m_lock);
    std::size_t sent = 0;
    while (sent < count && m_receive.Push(bytes[sent]))
        ++sent;
    return sent;
}

void CSerialLine::Clear()
{
    std::lock_guard lock(m_lock);
    m_transmit = {};
    m_receive = {};
}

void CSerialLine::DropReceived()
{
    std::lock_guard lock(m_lock);
    m_receive = {};
}

void CSerialLine::SaveQueues(std::vector<std::uint8_t>& transmitted,
                             std::vector<std::uint8_t>& received) const
{
    std::lock_guard lock(m_lock);
    m_transmit.CopyTo(transmitted);
    m_receive.CopyTo(received);
}

bool CSerialLine::RestoreQueues(const std::vector<std::uint8_t>& transmitted,
                                const std::vector<std::uint8_t>& received)
{
    if (transmitted.size() > TRANSMIT_CAPACITY || received.size() > RECEIVE_CAPACITY)
        return false;
    std::lock_guard lock(m_lock);
    // Emptied after the size check, both rings have room for everything, so the results of Push
    // need no look.
    m_transmit = {};
    m_receive = {};
    for (std::uint8_t b : transmitted)
        m_transmit.Push(b);
    for (std::uint8_t b : received)
        m_receive.Push(b);
    return true;
}
