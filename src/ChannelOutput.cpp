// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChannelOutput.h"

#include "Chord.h"
#include "HeldKeys.h"

namespace {

// Counted from 0, so this is MIDI channel 10, where a note number picks a percussion instrument
// rather than a pitch. Transposing it would swap instruments.
const int DRUM_CHANNEL = 9;

const int CONTROLLER_VOLUME = 7;
const int CONTROLLER_SUSTAIN = 64;
const int CONTROLLER_RESET_ALL = 121;
const int CONTROLLER_ALL_NOTES_OFF = 123;

int clampInt(int value, int lowest, int highest)
{
    return value < lowest ? lowest : (value > highest ? highest : value);
}

// Guards the per-channel arrays, which are indexed directly by channel number.
bool isChannel(int channel)
{
    return channel >= 0 && channel < MAX_MIDI_CHANNELS;
}

} // namespace

CChannelOutput::CChannelOutput(CMidiDeviceBase &device, const CSoundingNotes &sounding)
    : m_device(device), m_sounding(sounding)
{
    reset();
}

void CChannelOutput::reset()
{
    // Until the song sends a volume, 100 is the base that scaledVolume() works from.
    for (int &volume : m_channelVolume)
        volume = 100;
    // -1 means the song has chosen no program on that channel, so outputCameBack() has none to
    // restore.
    for (int &program : m_songProgram)
        program = -1;
}

void CChannelOutput::setPianistChannels(int rightChannel, int wrongChannel)
{
    m_rightChannel = rightChannel;
    m_wrongChannel = wrongChannel;
}

// A wrongProgram of -2 keeps the present one. Other negative values are stored, but
// sendPianistPrograms() then sends nothing for that sound. Without apply, the programs are only
// remembered.
void CChannelOutput::setPianistSounds(int rightProgram, int wrongProgram, bool apply)
{
    m_rightProgram = rightProgram;
    if (wrongProgram != -2)
        m_wrongProgram = wrongProgram;
    if (apply)
        sendPianistPrograms();
}

void CChannelOutput::sendPianistPrograms()
{
    CMidiMessage message;
    if (m_rightProgram >= 0) {
        message.programChangeEvent(0, m_rightChannel, m_rightProgram);
        m_device.playMessage(message);
    }
    if (m_wrongProgram >= 0) {
        message.programChangeEvent(0, m_wrongChannel, m_wrongProgram);
        m_device.playMessage(message);
    }
}

// The clamp keeps the factors in scaledVolume() from going negative. The new boost is heard at
// once because every channel's volume is sent again.
void CChannelOutput::setPartBoost(int boost)
{
    m_partBoost = clampInt(boost, -100, 100);
    sendChannelVolumes();
}

void CChannelOutput::setPianoLevel(int level)
{
    m_pianoLevel = clampInt(level, -100, 100);
    sendChannelVolumes();
}

void CChannelOutput::setMuteOwnPart(bool mute)
{
    m_muteOwnPart = mute;
    refreshMuting();
}

// A channel number of MAX_MIDI_CHANNELS or more stands for all channels; a negative one is
// ignored. Muting also ends what already sounds, since the flag only holds back later note ons.
void CChannelOutput::setChannelMute(int channel, bool mute)
{
    if (channel >= MAX_MIDI_CHANNELS) {
        for (int chan = 0; chan < MAX_MIDI_CHANNELS; chan++)
            setChannelMute(chan, mute);
        return;
    }
    if (channel < 0)
        return;
    m_channelMuted[channel] = mute;
    if (mute)
        silenceChannel(channel);
}

// Rebuilds the flags from nothing, so mutes set through setChannelMute() are lost here too. Notes
// already sounding are left to end by themselves.
void CChannelOutput::refreshMuting()
{
    for (bool &muted : m_channelMuted)
        muted = false;
    if (pianistPart().playMode() == MODE_LISTEN || !m_muteOwnPart)
        return;

    const CPianistPart &part = pianistPart();
    // When the part is the left-hand channel, the two hands count as one part and the chosen hand
    // decides which of their channels go quiet.
    if (m_partChannel == part.leftHandChannel()) {
        const int hand = part.chosenHand();
        if ((hand == HAND_BOTH || hand == HAND_LEFT) && isChannel(part.leftHandChannel()))
            m_channelMuted[part.leftHandChannel()] = true;
        if ((hand == HAND_BOTH || hand == HAND_RIGHT) && isChannel(part.rightHandChannel()))
            m_channelMuted[part.rightHandChannel()] = true;
    } else if (isChannel(m_partChannel)) {
        m_channelMuted[m_partChannel] = true;
    }
}

void CChannelOutput::playSongMessage(const CMidiMessage &original, int transposition, bool skipping)
{
    CMidiMessage message = original;
    const int type = message.type();
    const int channel = message.channel();
    const bool isNote = type == MSG_NOTE_ON || type == MSG_NOTE_OFF;

    if (isNote && transposition != 0 && channel != DRUM_CHANNEL) {
        message.transpose(transposition);
        // Transposed past the ends of the keyboard the note does not exist; its bytes
        // would wrap round to some other note.
        if (message.note() < 0 || message.note() > 127)
            return;
    }

    // Tested after transposing, so the range applies to the pitch that would be heard. Notes
    // outside the pianist's range still play on a muted channel, and note offs always pass so that
    // nothing is left hanging.
    if (type == MSG_NOTE_ON && (!isChannel(channel) || m_channelMuted[channel]) &&
        pianistPart().inNoteRange(message.note(), 0))
        return;

    if (type == MSG_CONTROL_CHANGE && message.data1() == CONTROLLER_VOLUME && isChannel(channel))
        message.setVelocity(scaledVolume(channel, message.data2()));

    // While skipping, notes are dropped but programs and controllers still go out, so the channels
    // are set up correctly where playing resumes.
    if (skipping && type != MSG_PROGRAM_CHANGE && type != MSG_CONTROL_CHANGE)
        return;
    if (type == MSG_PROGRAM_CHANGE && isChannel(channel))
        m_songProgram[channel] = message.data1();

    m_device.playMessage(message);
}

// The part's own channel always belongs. The right-hand channel joins it only if the part is the
// left-hand channel and, in listen mode, not when the left hand alone is chosen.
bool CChannelOutput::belongsToPart(int channel) const
{
    const CPianistPart &part = pianistPart();
    const int left = part.leftHandChannel();
    const int right = part.rightHandChannel();
    if (channel == m_partChannel)
        return true;
    if (left != m_partChannel)
        return false;
    if (part.playMode() != MODE_LISTEN)
        return channel == left || channel == right;
    return (channel == left && part.chosenHand() != HAND_RIGHT) ||
           (channel == right && part.chosenHand() != HAND_LEFT);
}

// Takes the song's volume, or -1 to reuse the last one. The unscaled value is what is stored, so
// repeated changes of boost or level never compound.
int CChannelOutput::scaledVolume(int channel, int volume)
{
    if (volume == -1)
        volume = m_channelVolume[channel];
    else
        m_channelVolume[channel] = volume;

    // With volume 100, a boost of -50 gives the part 50; a boost of 30 gives it 130 and other
    // channels 70. A volume of 0 stays 0, so a silent channel is not made audible.
    if (belongsToPart(channel)) {
        if (volume != 0) {
            if (m_partBoost < 0)
                volume = volume * (m_partBoost + 100) / 100;
            else
                volume = volume + m_partBoost;
        }
    } else if (m_partBoost > 0) {
        volume = (100 - m_partBoost) * volume / 100;
    }

    // A positive level softens the song, a negative one the pianist in sendPianistVolume(). The
    // cap comes last: 130 at level 20 becomes 104, not 101.
    if (m_pianoLevel > 0)
        volume = (100 - m_pianoLevel) * volume / 100;
    return volume > 127 ? 127 : volume;
}

void CChannelOutput::sendControl(int channel, int controller, int value)
{
    CMidiMessage message;
    message.controlChangeEvent(0, channel, controller, value);
    m_device.playMessage(message);
}

void CChannelOutput::sendChannelVolumes()
{
    for (int chan = 0; chan < MAX_MIDI_CHANNELS; chan++) {
        // The pianist's channels take no part in the song's scaling; sendPianistVolume() sets them
        // below.
        if (chan == m_rightChannel || chan == m_wrongChannel)
            continue;
        sendControl(chan, CONTROLLER_VOLUME, scaledVolume(chan, -1));
    }
    sendPianistVolume();
}

void CChannelOutput::sendPianistVolume()
{
    // A level of -50 gives 50 * 127 / 100 = 63; zero or above gives the full 127.
    const int volume = m_pianoLevel < 0 ? (m_pianoLevel + 100) * 127 / 100 : 127;
    sendControl(m_rightChannel, CONTROLLER_VOLUME, volume);
    sendControl(m_wrongChannel, CONTROLLER_VOLUME, volume);
}

// The loop stops early once nothing sounds. Without a held-keys object, every sounding note on the
// channel is ended.
void CChannelOutput::endSongNotes(int channel)
{
    for (int note = 0; m_sounding.count() > 0 && note < CSoundingNotes::NOTES; note++) {
        // A key the pianist holds ends with its own note off.
        if (!m_sounding.isSounding(channel, note) || (m_held && m_held->channel(note) == channel))
            continue;
        CMidiMessage noteOff;
        noteOff.noteOffEvent(0, channel, note, 0);
        m_device.playMessage(noteOff);
    }
}

void CChannelOutput::silenceChannel(int channel)
{
    if (!isChannel(channel))
        return;
    // Some sound generators ignore "all notes off": each note gets its own note off first.
    endSongNotes(channel);
    sendControl(channel, CONTROLLER_ALL_NOTES_OFF, 0);
    // Notes that have had their note off can still ring under the pedal, so it is lifted too.
    sendControl(channel, CONTROLLER_SUSTAIN, 0);
}

void CChannelOutput::silenceAllChannels()
{
    for (int chan = 0; chan < MAX_MIDI_CHANNELS; chan++) {
        if (chan != m_rightChannel)
            silenceChannel(chan);
        else
            endSongNotes(chan); // the pianist's held keys sound on there
    }
}

void CChannelOutput::resetControllers()
{
    for (int chan = 0; chan < MAX_MIDI_CHANNELS; chan++)
        sendControl(chan, CONTROLLER_RESET_ALL, 0);
}

// Sends the remembered state again: song programs first, then the pianist's programs, which are
// kept separately, then all volumes.
void CChannelOutput::outputCameBack()
{
    for (int chan = 0; chan < MAX_MIDI_CHANNELS; chan++) {
        if (m_songProgram[chan] < 0 || isPianistChannel(chan))
            continue;
        CMidiMessage program;
        program.programChangeEvent(0, chan, m_songProgram[chan]);
        m_device.playMessage(program);
    }
    sendPianistPrograms();
    sendChannelVolumes();
}
