// SPDX-License-Identifier: GPL-3.0-or-later
#include "PartSurvey.h"

#include "SmfFile.h"
#include "TrackList.h"

void surveyParts(CSmfFile &smf, CTrackList &tracks)
{
    tracks.clear();
    for (;;) {
        const CMidiMessage message = smf.nextMessage();
        tracks.examineMessage(message);
        if (message.type() == MSG_END_OF_SONG)
            break;
    }
    smf.rewind();
    for (int slot = 0; slot < MAX_SMF_TRACKS; slot++) {
        const unsigned channels = smf.trackNoteChannels(slot);
        for (int channel = 0; channel < MAX_MIDI_CHANNELS; channel++) {
            if (channels & (1u << channel))
                tracks.addNoteTrack(channel, slot);
        }
        // A track's name names a part only when the track plays on one channel.
        if (channels != 0 && (channels & (channels - 1)) == 0) {
            int channel = 0;
            while (!(channels & (1u << channel)))
                channel++;
            tracks.addTrackName(channel, smf.trackName(slot));
        }
    }
    const CSmfKeySignature &key = smf.keySignature();
    if (key.known)
        tracks.setFileKeySignature(key.sharps, key.minor);
}

QString songTitleOf(const QString &path, const CSmfFile &smf)
{
    if (!CTrackList::isPlaceholderName(smf.songTitle()))
        return smf.songTitle().trimmed();
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}
