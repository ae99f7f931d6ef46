// SPDX-License-Identifier: GPL-3.0-or-later
// What the conductor sends to the MIDI output on the song's channels: the song's messages
// (transposed, muted where the pianist plays the part, volume scaled), the volumes of the
// part and of the rest, the pianist's two sounds, and the silencing of channels, which
// ends every sounding note with its own note off but the pianist's held keys. It plays
// through the device it is given and reads what sounds there. User-interface thread.
#pragma once

#include "MidiDeviceBase.h"
#include "MidiMessage.h"
#include "SoundingNotes.h"

class CHeldKeys;

class CChannelOutput
{
public:
    // Both outlive the output; held, when given, says which keys the pianist holds.
    CChannelOutput(CMidiDeviceBase &device, const CSoundingNotes &sounding);
    void setHeldKeys(const CHeldKeys *held) { m_held = held; }

    // A rewind: every channel's volume back to 100, no program chosen by the song.
    void reset();

    // Output channels of the pianist's right and wrong notes.
    void setPianistChannels(int rightChannel, int wrongChannel);
    int rightChannel() const { return m_rightChannel; }
    int wrongChannel() const { return m_wrongChannel; }
    bool isPianistChannel(int channel) const
    {
        return channel == m_rightChannel || channel == m_wrongChannel;
    }
    // Programs 0..127, -1 for none; a wrong program of -2 leaves it unchanged. With apply
    // they are sent at once.
    void setPianistSounds(int rightProgram, int wrongProgram, bool apply);
    int rightProgram() const { return m_rightProgram; }
    int wrongProgram() const { return m_wrongProgram; }
    void sendPianistPrograms();

    // The channel of the pianist's part; its volume is boosted.
    void setPartChannel(int channel) { m_partChannel = channel; }
    int partChannel() const { return m_partChannel; }
    // Both -100 .. 100, 0 neutral; each sends the volumes at once.
    void setPartBoost(int boost);
    void setPianoLevel(int level);
    void setMuteOwnPart(bool mute);
    // A channel above 15 means all channels.
    void setChannelMute(int channel, bool mute);
    // The part's channels muted again after a change of part, hand or mode.
    void refreshMuting();

    // A song message on its way out: transposed (not on the drum channel), dropped when
    // muted for the pianist's range or, while skipping to the start bar, anything but
    // programs and controllers; a volume controller is scaled.
    void playSongMessage(const CMidiMessage &message, int transposition, bool skipping);
    void sendChannelVolumes();
    void resetControllers();
    // A note off for each note sounding on the channel but the pianist's held keys.
    void endSongNotes(int channel);
    // Every note on the channel ended, then "all notes off" and the sustain pedal up.
    void silenceChannel(int channel);
    // All channels; on the right-note channel only the song's notes end.
    void silenceAllChannels();
    // An output that came back: the song's programs, the pianist's and the volumes again.
    void outputCameBack();

private:
    int scaledVolume(int channel, int volume);
    bool belongsToPart(int channel) const;
    void sendPianistVolume();
    void sendControl(int channel, int controller, int value);

    CMidiDeviceBase &m_device;
    const CSoundingNotes &m_sounding;
    const CHeldKeys *m_held = nullptr;

    int m_rightProgram = -1;
    int m_wrongProgram = -1;
    int m_rightChannel = 0;
    int m_wrongChannel = 1;
    int m_partChannel = 0;
    int m_partBoost = 0;
    int m_pianoLevel = 0;
    bool m_muteOwnPart = false;
    bool m_channelMuted[MAX_MIDI_CHANNELS] = {};
    int m_channelVolume[MAX_MIDI_CHANNELS];
    // The program the song last chose on each channel, -1 for none: sent again to an output
    // that comes back.
    int m_songProgram[MAX_MIDI_CHANNELS];
};
