// SPDX-License-Identifier: GPL-3.0-or-later
#include "MidiRecorder.h"

// Hands out queued messages in two steps: pollInput() moves the oldest into m_polled and
// readInput() returns it once. Each read therefore needs its own poll, and a second poll before
// the read replaces the waiting message.
int CMidiRecorder::pollInput()
{
    m_hasPolled = !m_input.empty();
    if (!m_hasPolled)
        return 0;
    m_polled = m_input.front();
    m_input.pop_front();
    return 3;
}

CMidiMessage CMidiRecorder::readInput()
{
    // Without a preceding successful poll the result is a default-constructed message.
    const CMidiMessage message = m_hasPolled ? m_polled : CMidiMessage();
    m_hasPolled = false;
    return message;
}

std::vector<CMidiMessage> CMidiRecorder::played(int type) const
{
    std::vector<CMidiMessage> result;
    for (const CMidiMessage &message : m_played)
        if (message.type() == type)
            result.push_back(message);
    return result;
}

void CMidiRecorder::queueInput(const CMidiMessage &message)
{
    CMidiMessage input = message;
    input.setDeltaTime(0);
    m_input.push_back(input);
}
