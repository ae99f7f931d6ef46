// SPDX-License-Identifier: GPL-3.0-or-later
#include "PartSurvey.h"

#include "ChannelRouter.h"
#include "Chord.h"
#include "HandSeparator.h"
#include "Log.h"
#include "SmfFile.h"
#include "TrackList.h"

#include <vector>

namespace {

// Channels count from 0 here, so this is the one shown as channel 10, the drums of General MIDI.
const int DRUM_CHANNEL = 9;
// The pianist's right and wrong notes sound on two channels the song leaves free.
const int PIANIST_CHANNELS = 2;

// Which channels the file uses at all, and on which channels each track plays notes.
struct ChannelUse
{
    // Channel sets are bit masks throughout: bit c stands for channel c.
    unsigned used = 0;
    unsigned trackNotes[MAX_SMF_TRACKS] = {};
    int trackPitchSum[MAX_SMF_TRACKS] = {};
    int trackNoteCount[MAX_SMF_TRACKS] = {};
};

// Reads the song to its end, before any route exists, and rewinds it so that the survey can start
// from the beginning. The channels are therefore those the file itself states.
ChannelUse channelUse(CSmfFile &smf)
{
    ChannelUse use;
    for (;;) {
        const CMidiMessage message = smf.nextMessage();
        if (message.type() == MSG_END_OF_SONG)
            break;
        // Only messages that address a channel count as use of it; a program change or controller
        // without any note is enough to keep a channel from being given away.
        if (message.type() < MSG_NOTE_OFF || message.type() > MSG_PITCH_BEND)
            continue;
        const int channel = message.channel();
        if (channel < 0 || channel >= MAX_MIDI_CHANNELS)
            continue;
        use.used |= 1u << channel;
        // The track of the message just read, so it must be asked for before the next one is
        // fetched.
        const int slot = smf.lastTrack();
        if (message.type() == MSG_NOTE_ON && slot >= 0 && slot < MAX_SMF_TRACKS) {
            use.trackNotes[slot] |= 1u << channel;
            use.trackPitchSum[slot] += message.note();
            use.trackNoteCount[slot]++;
        }
    }
    smf.rewind();
    return use;
}

// Each step clears the lowest set bit, so the loop runs once per bit: 1010 becomes 1000, then 0,
// which makes 2.
int bitCount(unsigned bits)
{
    int count = 0;
    for (; bits; bits &= bits - 1)
        count++;
    return count;
}

// The lowest channel nothing uses, leaving the pianist's two; -1 when there is none.
int takeFreeChannel(unsigned &used)
{
    const unsigned all = (1u << MAX_MIDI_CHANNELS) - 1;
    const unsigned free = all & ~used & ~(1u << DRUM_CHANNEL);
    // With three channels free one can be given and two remain; with two or fewer none can.
    if (bitCount(free) <= PIANIST_CHANNELS)
        return -1;
    int channel = 0;
    while (!(free & (1u << channel)))
        channel++;
    // Marked in the caller's mask, so that the next call cannot hand out the same channel again.
    used |= 1u << channel;
    return channel;
}

// Which hand a track of a shared channel plays, if one: its name's, else, where three
// or more unnamed tracks share the channel, the side of middle C its notes lie on, so
// that the voices of one hand stay together on one channel.
int trackHand(const CSmfFile &smf, const ChannelUse &use, int slot, bool byPitch)
{
    const int named = CTrackList::handOfName(smf.trackName(slot));
    if (named != HAND_NONE || !byPitch || use.trackNoteCount[slot] == 0)
        return named;
    // Compares the average pitch with 60 without dividing. Notes 55, 60 and 65 add up to 180,
    // which is 60 * 3, so an average of exactly middle C goes to the right hand.
    return use.trackPitchSum[slot] >= 60 * use.trackNoteCount[slot] ? HAND_RIGHT : HAND_LEFT;
}

// Every track but the first of a shared channel plays on a free channel of its own;
// tracks of the same hand share one.
unsigned planTrackRoutes(const CSmfFile &smf, const ChannelUse &use, unsigned &used, CChannelRouter &router)
{
    // Collects the channels that tracks were spread over, the original ones included; the track
    // list is told of them later.
    unsigned shared = 0;
    for (int channel = 0; channel < MAX_MIDI_CHANNELS; channel++) {
        if (channel == DRUM_CHANNEL)
            continue;
        int sharing[MAX_SMF_TRACKS];
        int count = 0;
        int named = 0;
        for (int slot = 0; slot < MAX_SMF_TRACKS; slot++) {
            if (!(use.trackNotes[slot] & (1u << channel)))
                continue;
            sharing[count++] = slot;
            named += CTrackList::handOfName(smf.trackName(slot)) != HAND_NONE;
        }
        if (count < 2)
            continue;
        // One track named for a hand is enough to switch off the guess by pitch for the whole
        // channel. Two unnamed tracks are not guessed at either: they get a channel each.
        const bool byPitch = named == 0 && count >= 3;
        int handChannel[2] = {-1, -1}; // right, left
        unsigned channels = 0;
        QString numbers;
        for (int i = 0; i < count; i++)
            numbers += (i ? QStringLiteral(", ") : QString()) + QString::number(sharing[i] + 1);
        // With three unnamed tracks averaging 72, 50 and 67, the first stays as the right hand,
        // the second takes a free channel as the left, and the third joins the first without using
        // up another channel.
        for (int i = 0; i < count; i++) {
            const int slot = sharing[i];
            const int hand = trackHand(smf, use, slot, byPitch);
            int *sameHand = hand == HAND_RIGHT  ? &handChannel[0]
                            : hand == HAND_LEFT ? &handChannel[1]
                                                : nullptr;
            int to = sameHand && *sameHand >= 0 ? *sameHand : -1;
            // No hand has a channel yet at the first track, so it always keeps the original one
            // and needs no route.
            if (to < 0 && i == 0)
                to = channel;
            if (to < 0)
                to = takeFreeChannel(used);
            // This track and those after it get no route and stay on the original channel; routes
            // already made remain.
            if (to < 0) {
                logInfo("Tracks %s share channel %d: no channel is free to give each its own",
                        qPrintable(numbers), channel + 1);
                break;
            }
            // Remembered so that later tracks of this hand join it here.
            if (sameHand)
                *sameHand = to;
            channels |= 1u << to;
            if (to != channel) {
                router.routeTrack(slot, channel, to);
                logInfo("Track %d moves from channel %d to channel %d", slot + 1, channel + 1, to + 1);
            }
        }
        // If every track ended up on the original channel, nothing was split and the channel is
        // not reported as shared.
        if (channels != (1u << channel))
            shared |= channels;
    }
    return shared;
}

// Runs the routed song once through the track list, then adds what needs the whole song: the
// tracks of each channel, the names and the key. It clears the list first because surveyParts
// calls it again when the routes change. Song and router are both left rewound.
void survey(CSmfFile &smf, CChannelRouter &router, CTrackList &tracks, unsigned sharedChannels)
{
    tracks.clear();
    tracks.setSharedChannels(sharedChannels);
    unsigned trackChannels[MAX_SMF_TRACKS] = {};
    for (;;) {
        const CMidiMessage message = router.next(smf);
        // The end-of-song message is passed on too, before the loop stops.
        tracks.examineMessage(message);
        if (message.type() == MSG_END_OF_SONG)
            break;
        const int slot = router.lastTrack();
        if (message.type() == MSG_NOTE_ON && slot >= 0 && slot < MAX_SMF_TRACKS)
            trackChannels[slot] |= 1u << message.channel();
    }
    smf.rewind();
    router.rewind();
    for (int slot = 0; slot < MAX_SMF_TRACKS; slot++) {
        const unsigned channels = trackChannels[slot];
        for (int channel = 0; channel < MAX_MIDI_CHANNELS; channel++) {
            if (channels & (1u << channel))
                tracks.addNoteTrack(channel, slot);
        }
        // A track's name names a part only when the track plays on one channel.
        if (channels != 0 && (channels & (channels - 1)) == 0) {
            // The mask holds exactly one bit here, so the search must end.
            int channel = 0;
            while (!(channels & (1u << channel)))
                channel++;
            tracks.addTrackName(channel, smf.trackName(slot));
        }
    }
    const CSmfKeySignature &key = smf.keySignature();
    if (key.known)
        tracks.setFileKeySignature(key.sharps, key.minor);
    tracks.chooseKey();
}

// The notes of one channel of the routed stream, in the order of their note-ons.
std::vector<CHandNote> channelNotes(CSmfFile &smf, CChannelRouter &router, int channel)
{
    std::vector<CHandNote> notes;
    int sounding[128];
    for (int &index : sounding)
        index = -1;
    long long tick = 0;
    for (;;) {
        const CMidiMessage message = router.next(smf);
        // Time advances before the channel is looked at: the deltas of the other channels'
        // messages count too, and skipping them would shift every later note.
        tick += message.deltaTime();
        if (message.type() == MSG_END_OF_SONG)
            break;
        if (message.channel() != channel)
            continue;
        const int pitch = message.note() & 0x7F;
        if (message.type() == MSG_NOTE_ON) {
            // A pitch struck again while it sounds ends its earlier note at this tick, so each
            // pitch has at most one open note.
            if (sounding[pitch] >= 0)
                notes[sounding[pitch]].end = tick;
            sounding[pitch] = static_cast<int>(notes.size());
            notes.push_back({tick, tick, pitch});
        } else if (message.type() == MSG_NOTE_OFF && sounding[pitch] >= 0) {
            notes[sounding[pitch]].end = tick;
            sounding[pitch] = -1;
        }
    }
    // Notes never released end with the song.
    for (int index : sounding) {
        if (index >= 0)
            notes[index].end = tick;
    }
    smf.rewind();
    router.rewind();
    return notes;
}

// The one piano of the song, when it has both hands on one channel.
int sharedHandsChannel(const CTrackList &tracks)
{
    int right = -1, left = -1;
    if (tracks.findTwoHandPart(right, left))
        return -1;
    int piano = -1;
    for (int channel = 0; channel < MAX_MIDI_CHANNELS; channel++) {
        if (!tracks.isPianoChannel(channel))
            continue;
        // With two piano channels it is not clear which one holds both hands, so neither is split.
        if (piano >= 0)
            return -1;
        piano = channel;
    }
    return piano;
}

} // namespace

// Routes by track are planned and surveyed first, since finding a piano with both hands on one
// channel needs a filled track list. Only if the music then splits into two hands is a second
// route added and the survey repeated.
void surveyParts(CSmfFile &smf, CChannelRouter &router, CTrackList &tracks, const CPartOptions &options)
{
    router.clear();
    const ChannelUse use = channelUse(smf);
    // A copy that also gains the channels planTrackRoutes gives away, so the left hand cannot land
    // on one of them.
    unsigned used = use.used;
    const unsigned shared = options.partsByTrack ? planTrackRoutes(smf, use, used, router) : 0;
    survey(smf, router, tracks, shared);
    if (!options.separateHands)
        return;

    const int channel = sharedHandsChannel(tracks);
    if (channel < 0)
        return;
    const std::vector<CHandNote> notes = channelNotes(smf, router, channel);
    const std::vector<bool> left = separateHands(notes, CSmfFile::ppqn());
    int leftCount = 0;
    for (bool isLeft : left)
        leftCount += isLeft;
    // All notes fell to one hand: there is nothing to move, and the first survey stands.
    if (leftCount == 0 || leftCount == static_cast<int>(left.size()))
        return;
    const int to = takeFreeChannel(used);
    if (to < 0) {
        logInfo("Both hands stay on channel %d: no channel is free for the left hand", channel + 1);
        return;
    }
    router.routeNotes(channel, to, left);
    // The list still describes the unsplit channel, so it is filled again. The separated hands are
    // set afterwards because survey() begins by clearing the list.
    survey(smf, router, tracks, shared);
    tracks.setSeparatedHands(channel, to);
    logInfo("Hands on channel %d told apart by the music: the left hand plays on channel %d", channel + 1,
            to + 1);
}

QString songTitleOf(const QString &path, const CSmfFile &smf)
{
    if (!CTrackList::isPlaceholderName(smf.songTitle()))
        return smf.songTitle().trimmed();
    // Without a slash lastIndexOf gives -1, so the text is taken from 0 and the whole path is
    // shown.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}
