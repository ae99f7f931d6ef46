// SPDX-License-Identifier: GPL-3.0-or-later
#include "MidiInputQueue.h"

#include "Log.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

// Sets up and works the eventfd that tells the consumer thread about new messages; with no
// descriptor, wake and acknowledgeWake return at once and the queue itself still works.
CMidiInputQueue::CMidiInputQueue()
{
    m_wakeDescriptor = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wakeDescriptor < 0)
        logWarn("MIDI input is read on the frame timer only (no event descriptor: %s)", std::strerror(errno));
}

CMidiInputQueue::~CMidiInputQueue()
{
    if (m_wakeDescriptor >= 0)
        close(m_wakeDescriptor);
}

void CMidiInputQueue::wake()
{
    if (m_wakeDescriptor < 0)
        return;
    const std::uint64_t one = 1;
    // Fails only when the counter is full, and then a wake-up is pending anyway.
    [[maybe_unused]] const ssize_t written = write(m_wakeDescriptor, &one, sizeof one);
}

void CMidiInputQueue::acknowledgeWake()
{
    if (m_wakeDescriptor < 0)
        return;
    // One read takes the whole count and sets it back to zero. EAGAIN only means that nothing was
    // pushed since the last read, so it is not logged.
    std::uint64_t count = 0;
    if (read(m_wakeDescriptor, &count, sizeof count) < 0 && errno != EAGAIN)
        logWarn("The MIDI input's wake-up could not be read (%s)", std::strerror(errno));
}
