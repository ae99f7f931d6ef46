// SPDX-License-Identifier: GPL-3.0-or-later
#include "TrackList.h"

#include "Chord.h"
#include "KvAssert.h"
#include "Log.h"
#include "SmfFile.h"
#include "Song.h"
#include "StavePlacement.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// Indexed by the 1-based program number; 0 is the no-sound choice.
// clang-format off
const char *const INSTRUMENT_NAMES[129] = {
    "(None)",
    // Piano
    "Grand Piano", "Bright Piano", "Electric Grand", "Honky-tonk Piano", "Electric Piano 1",
    "Electric Piano 2", "Harpsichord", "Clavi",
    // Chromatic percussion
    "Celesta", "Glockenspiel", "Music Box", "Vibraphone", "Marimba", "Xylophone", "Tubular Bells",
    "Dulcimer",
    // Organ
    "Drawbar Organ", "Percussive Organ", "Rock Organ", "Church Organ", "Reed Organ", "Accordion",
    "Harmonica", "Tango Accordion",
    // Guitar
    "Acoustic Guitar (nylon)", "Acoustic Guitar (steel)", "Electric Guitar (jazz)",
    "Electric Guitar (clean)", "Electric Guitar (muted)", "Overdriven Guitar", "Distortion Guitar",
    "Guitar harmonics",
    // Bass
    "Acoustic Bass", "Electric Bass (finger)", "Electric Bass (pick)", "Fretless Bass", "Slap Bass 1",
    "Slap Bass 2", "Synth Bass 1", "Synth Bass 2",
    // Strings
    "Violin", "Viola", "Cello", "Contrabass", "Tremolo Strings", "Pizzicato Strings", "Orchestral Harp",
    "Timpani",
    // Ensemble
    "String Ensemble 1", "String Ensemble 2", "SynthStrings 1", "SynthStrings 2", "Choir Aahs",
    "Voice Oohs", "Synth Voice", "Orchestra Hit",
    // Brass
    "Trumpet", "Trombone", "Tuba", "Muted Trumpet", "French Horn", "Brass Section", "SynthBrass 1",
    "SynthBrass 2",
    // Reed
    "Soprano Sax", "Alto Sax", "Tenor Sax", "Baritone Sax", "Oboe", "English Horn", "Bassoon",
    "Clarinet",
    // Pipe
    "Piccolo", "Flute", "Recorder", "Pan Flute", "Blown Bottle", "Shakuhachi", "Whistle", "Ocarina",
    // Synth lead
    "Lead 1 (square)", "Lead 2 (sawtooth)", "Lead 3 (calliope)", "Lead 4 (chiff)", "Lead 5 (charang)",
    "Lead 6 (voice)", "Lead 7 (fifths)", "Lead 8 (bass + lead)",
    // Synth pad
    "Pad 1 (new age)", "Pad 2 (warm)", "Pad 3 (polysynth)", "Pad 4 (choir)", "Pad 5 (bowed)",
    "Pad 6 (metallic)", "Pad 7 (halo)", "Pad 8 (sweep)",
    // Synth effects
    "FX 1 (rain)", "FX 2 (soundtrack)", "FX 3 (crystal)", "FX 4 (atmosphere)", "FX 5 (brightness)",
    "FX 6 (goblins)", "FX 7 (echoes)", "FX 8 (sci-fi)",
    // Ethnic
    "Sitar", "Banjo", "Shamisen", "Koto", "Kalimba", "Bag pipe", "Fiddle", "Shanai",
    // Percussive
    "Tinkle Bell", "Agogo", "Steel Drums", "Woodblock", "Taiko Drum", "Melodic Tom", "Synth Drum",
    "Reverse Cymbal",
    // Sound effects
    "Guitar Fret Noise", "Breath Noise", "Seashore", "Bird Tweet", "Telephone Ring", "Helicopter",
    "Applause", "Gunshot",
};
// clang-format on

struct KeyCandidate
{
    // Added to the steps of MAJOR_SCALE modulo 12 by guessKeySignature, so it has to stay within 0
    // to 11.
    int tonic; // pitch class, 0 = C
    // Sharps positive, flats negative: {10, -2} is B flat major with two flats.
    int signature;
};

// In the order of preference when scores tie: the keys with fewer accidentals first.
// clang-format off
const KeyCandidate KEY_CANDIDATES[] = {
    {0, 0}, {7, 1}, {5, -1}, {2, 2}, {10, -2}, {9, 3}, {3, -3}, {4, 4}, {8, -4}, {11, 5}, {1, -5}, {6, 6},
};
// clang-format on

const int MAJOR_SCALE[7] = {0, 2, 4, 5, 7, 9, 11};

// Counted from 0, so this is the channel that partLabel shows as 10.
const int DRUM_CHANNEL = 9;
// Program numbers as the messages carry them, from 0: 0 to 7 here are entries 1 to 8 of
// INSTRUMENT_NAMES.
const int LAST_PIANO_PROGRAM = 7; // the piano family of General MIDI
const int MIDDLE_C = 60;
const int MIN_HAND_NOTES = 8; // fewer notes tell nothing of a range
// The two-hand piano layout: channels 3 and 4, counted from 1.
const int LAYOUT_LEFT_HAND = 2;
const int LAYOUT_RIGHT_HAND = 3;

// Words of track names that say which hand, in the usual forms and languages.
// clang-format off
const char *const RIGHT_HAND_WORDS[] = {
    "right", "rh", "r", "treble", "upper", "rechte", "rechter", "rechts", "rechterhand", "droite", "md",
    "destra", "derecha", "dx", "prawa",
};
// "bass" stands here too, but channelHand is asked only about piano channels, so a bass guitar's
// track does not become a left hand there.
const char *const LEFT_HAND_WORDS[] = {
    "left", "lh", "l", "bass", "lower", "linke", "linker", "links", "linkerhand", "gauche", "mg",
    "sinistra", "izquierda", "sx", "lewa",
};
// Official spellings of the piano family that the instrument table shortens.
const char *const OTHER_INSTRUMENT_NAMES[] = {
    "piano", "acoustic grand piano", "acoustic grand", "bright acoustic piano", "electric grand piano",
    "honky-tonk", "electric piano", "clavinet", "clav",
};
// Words that name no more than a track, a channel or the instrument itself.
const char *const GENERIC_WORDS[] = {
    "track", "trk", "channel", "ch", "chan", "midi", "instrument", "staff", "part", "voice", "the",
    "piano", "drum", "drums", "kit", "set", "percussion", "perc",
};
// clang-format on

template <size_t N> bool contains(const char *const (&words)[N], const QString &word)
{
    // Whole words are compared, case included, so the tables are in lower case and "rh" does not
    // match "rhodes".
    for (const char *candidate : words) {
        if (word == QLatin1String(candidate))
            return true;
    }
    return false;
}

// Lower-case words of a name; dots are dropped first, so "R.H." is one word.
QStringList nameWords(const QString &name)
{
    QString text = name.toLower();
    // Without this the separators below would cut "r.h." into "r" and "h".
    text.remove(QLatin1Char('.'));
    // Everything but letters and digits of any script separates, the underscore too: "Piano_RH
    // (1)" gives "piano", "rh", "1". Static, so the pattern is built once.
    static const QRegularExpression separators(QStringLiteral("[^\\p{L}\\p{N}]+"));
    return text.split(separators, Qt::SkipEmptyParts);
}

// The whole word must be a number that fits an int: "2" is one, "2nd" is not.
bool isNumber(const QString &word)
{
    bool ok = false;
    word.toInt(&ok);
    return ok;
}

} // namespace

// The arrays have no initializers in the class; clear() gives them their first values.
CTrackList::CTrackList()
{
    clear();
}

// Forgets everything surveyed of a song but keeps m_song, so the list can be filled again for the
// next file.
void CTrackList::clear()
{
    for (int chan = 0; chan < MAX_MIDI_CHANNELS; chan++) {
        m_channelHasNotes[chan] = false;
        // -1 means that neither a note nor a program change has come yet; 0 would be a real
        // program, the grand piano.
        m_firstProgram[chan] = -1;
        for (int note = 0; note < 128; note++)
            m_noteCounts[chan][note] = 0;
        m_trackNames[chan].clear();
        m_channelTracks[chan] = 0;
        // -1 marks a pitch that is not sounding. 0 cannot serve, for a note may start at time 0.
        for (long long &start : m_noteStart[chan])
            start = -1;
        for (double &time : m_pitchTime[chan])
            time = 0;
    }
    for (int &count : m_sounding)
        count = 0;
    m_now = 0;
    m_finalBass = -1;
    m_keySignature = 0;
    m_keyMinor = false;
    m_defaultRow = 0;
    m_parts.clear();
    m_sharedChannels = 0;
    m_separatedRight = -1;
    m_separatedLeft = -1;
    m_fileKeyKnown = false;
    m_fileKey = 0;
    m_fileKeyMinor = false;
}

// Takes both channels or neither: hasSeparatedHands and findTwoHandPart test only the right hand
// and then rely on the left one being valid.
void CTrackList::setSeparatedHands(int rightHand, int leftHand)
{
    if (rightHand < 0 || rightHand >= MAX_MIDI_CHANNELS || leftHand < 0 || leftHand >= MAX_MIDI_CHANNELS)
        return;
    m_separatedRight = rightHand;
    m_separatedLeft = leftHand;
}

// A channel may collect several names. channelHand wants those that name a hand to agree, while
// partLabel takes the first that tells something.
void CTrackList::addTrackName(int channel, const QString &name)
{
    if (channel < 0 || channel >= MAX_MIDI_CHANNELS)
        return;
    const QString trimmed = name.trimmed();
    if (!trimmed.isEmpty())
        m_trackNames[channel].append(trimmed);
}

void CTrackList::addNoteTrack(int channel, int slot)
{
    // One bit for each of the first 64 tracks; later ones are not recorded. The one is widened to
    // 64 bits before the shift, since shifting an int by 32 or more is undefined.
    if (channel >= 0 && channel < MAX_MIDI_CHANNELS && slot >= 0 && slot < 64)
        m_channelTracks[channel] |= quint64(1) << slot;
}

void CTrackList::setFileKeySignature(int sharps, bool minor)
{
    // Seven signs are spelled with the enharmonic key of five: the score has no tables for them.
    if (sharps == 7)
        sharps = -5;
    else if (sharps == -7)
        sharps = 5;
    // A signature outside the range leaves whatever was stored before, so the key then comes from
    // the notes if no other signature was given.
    if (sharps < -6 || sharps > 6)
        return;
    m_fileKeyKnown = true;
    m_fileKey = sharps;
    m_fileKeyMinor = minor;
}

// Collects the counts, sounding times and first programs that the key and the two-hand search are
// later made from. Messages must come in playing order, since m_now is the running sum of their
// delta times.
void CTrackList::examineMessage(const CMidiMessage &message)
{
    const int chan = message.channel();
    KV_ASSERT(chan < MAX_MIDI_CHANNELS && chan >= 0);
    const int type = message.type();
    // Done for every type of message, before the types are told apart; skipping the ignored ones
    // would make later notes start too early.
    if (message.deltaTime() > 0)
        m_now += message.deltaTime();

    if (type == MSG_NOTE_ON) {
        m_channelHasNotes[chan] = true;
        const int note = message.note();
        if (note >= 0 && note < 128) {
            m_noteCounts[chan][note]++;
            // A pitch struck again before its note-off is closed first. Otherwise its earlier time
            // would be lost, and m_sounding would count two notes where one note-off takes away
            // only one.
            endNote(chan, note);
            m_noteStart[chan][note] = m_now;
            // Every note counts at least a sixteenth, also one whose end never comes.
            m_pitchTime[chan][note % 12] += CSmfFile::ppqn() / 4.0;
            if (chan != DRUM_CHANNEL) {
                m_sounding[note]++;
                int lowest = 0;
                // Ends at the latest at the note just counted. With pitches 43 and 60 sounding it
                // stops at 43, and 43 % 12 makes the final bass 7, a G. Each note-on overwrites
                // the value, so the song's last one decides.
                while (m_sounding[lowest] == 0)
                    lowest++;
                m_finalBass = lowest % 12;
            }
        }
        // A channel that plays before any program change sounds with program 0. Recording that
        // here also keeps a later change from passing as the first.
        if (m_firstProgram[chan] == -1)
            m_firstProgram[chan] = 0;
    } else if (type == MSG_NOTE_OFF) {
        if (message.note() >= 0 && message.note() < 128)
            endNote(chan, message.note());
    } else if (type == MSG_PROGRAM_CHANGE && m_firstProgram[chan] == -1) {
        m_firstProgram[chan] = message.program();
    } else if (type == MSG_END_OF_SONG) {
        // Notes still held get their time counted up to the end of the song; for all other pitches
        // endNote does nothing.
        for (int c = 0; c < MAX_MIDI_CHANNELS; c++) {
            for (int note = 0; note < 128; note++)
                endNote(c, note);
        }
    }
}

// Books the time of a sounding note to its pitch class and marks the pitch silent. A note-off
// without a note-on, or a second one, changes nothing.
void CTrackList::endNote(int channel, int note)
{
    // A reference, so that setting it to -1 below clears the entry in m_noteStart.
    long long &start = m_noteStart[channel][note];
    if (start < 0)
        return;
    // A note held for bars (a drone, a pedal note) counts no more than a whole note.
    const long long longest = 4LL * CSmfFile::ppqn();
    // With a ppqn of 240 the longest is 960: a note held 3000 ticks adds 960 to the 60 its note-on
    // already gave, a note of 120 ticks adds 120.
    m_pitchTime[channel][note % 12] += static_cast<double>(std::min(m_now - start, longest));
    start = -1;
    // The count is shared by all channels but the drums: a pitch held on two of them stays
    // sounding until both have ended.
    if (channel != DRUM_CHANNEL && m_sounding[note] > 0)
        m_sounding[note]--;
}

// Lets the part the pianist is likely to play weigh double. Without a two-hand part that is the
// default channel alone, and the -1 beside it matches no channel.
void CTrackList::chooseKey()
{
    int rightHand = -1, leftHand = -1;
    const CKeyChoice key = findTwoHandPart(rightHand, leftHand) ? keyFromNotes(rightHand, leftHand, true)
                                                                : keyFromNotes(defaultChannel(), -1, true);
    m_keySignature = key.signature;
    m_keyMinor = key.minor;
}

CKeyChoice CTrackList::keyFromNotes(int partA, int partB, bool fileSignature) const
{
    double weights[12] = {};
    for (int chan = 0; chan < MAX_MIDI_CHANNELS; chan++) {
        if (chan == DRUM_CHANNEL)
            continue;
        // The other channels still count once, so the accompaniment helps to settle a key that the
        // part alone leaves open.
        const double weight = chan == partA || chan == partB ? 2.0 : 1.0;
        for (int pc = 0; pc < 12; pc++)
            weights[pc] += weight * m_pitchTime[chan][pc];
    }

    // The file's signature is handed on together with the weights and the final bass, which serve
    // to find the mode.
    if (fileSignature && m_fileKeyKnown)
        return modeForSignature(m_fileKey, m_fileKeyMinor, weights, m_finalBass);
    return keyFromProfile(weights, m_finalBass);
}

bool CTrackList::isPianoChannel(int channel) const
{
    return channel >= 0 && channel < MAX_MIDI_CHANNELS && isPiano(channel);
}

// Indexes without a range check, so callers must pass a valid channel; isPianoChannel does the
// check for outside callers. Only the first program counts, so a channel that turns to a piano
// later in the song is not one.
bool CTrackList::isPiano(int channel) const
{
    return channel != DRUM_CHANNEL && m_channelHasNotes[channel] && m_firstProgram[channel] >= 0 &&
           m_firstProgram[channel] <= LAST_PIANO_PROGRAM;
}

int CTrackList::handOfName(const QString &name)
{
    // The first word that names a hand decides: "Left Hand (R)" is the left.
    for (const QString &word : nameWords(name)) {
        if (contains(RIGHT_HAND_WORDS, word))
            return HAND_RIGHT;
        if (contains(LEFT_HAND_WORDS, word))
            return HAND_LEFT;
    }
    return HAND_NONE;
}

// The hand the channel's tracks name, when they all agree.
int CTrackList::channelHand(int channel) const
{
    int hand = HAND_NONE;
    for (const QString &name : m_trackNames[channel]) {
        const int named = handOfName(name);
        // A name without a hand does not object: "Piano" and "Piano RH" on one channel still give
        // the right hand.
        if (named == HAND_NONE)
            continue;
        if (hand != HAND_NONE && hand != named)
            return HAND_NONE;
        hand = named;
    }
    return hand;
}

// Counts the notes struck, however long they sound.
int CTrackList::noteCount(int channel) const
{
    int count = 0;
    for (int note = 0; note < 128; note++)
        count += m_noteCounts[channel][note];
    return count;
}

// The note below which `percent` of the channel's notes lie.
int CTrackList::percentile(int channel, int percent) const
{
    // For 10 notes and 50 percent this is 5, and the loop stops where more than 5 have been seen,
    // at the sixth lowest note. At 25 percent it is 2, hence the third lowest.
    const int wanted = noteCount(channel) * percent / 100;
    int seen = 0;
    for (int note = 0; note < 128; note++) {
        seen += m_noteCounts[channel][note];
        if (seen > wanted)
            return note;
    }
    // Reached when the count never exceeds the wanted number, as on a channel without notes.
    return 127;
}

// Two hands of a piano: the upper channel mostly above the lower, its middle in the
// treble, and neither with only a few notes beside the other.
bool CTrackList::splitsClearly(int a, int b, int &upper, int &lower) const
{
    const int countA = noteCount(a);
    const int countB = noteCount(b);
    // Neither may have over ten times the notes of the other: 8 beside 80 passes, 8 beside 81 does
    // not.
    if (countA < MIN_HAND_NOTES || countB < MIN_HAND_NOTES || countA * 10 < countB || countB * 10 < countA)
        return false;
    upper = a;
    lower = b;
    // Equal middles leave a as the upper, but the distance asked for below then fails anyway.
    if (percentile(b, 50) > percentile(a, 50)) {
        upper = b;
        lower = a;
    }
    // Middles of 67 and 48 pass the first two tests, being at or above 60 and 19 semitones apart.
    // The last one lets the hands overlap only in their outer quarters: the upper's lowest quarter
    // must end no lower than where the lower's highest quarter begins.
    return percentile(upper, 50) >= MIDDLE_C && percentile(upper, 50) - percentile(lower, 50) >= 7 &&
           percentile(upper, 25) >= percentile(lower, 75);
}

// Goes from the surest sign to the weakest: hands already separated, the usual two channels, the
// tracks' names, and last the ranges of the notes. The first that fits decides, and both results
// are -1 when none does.
bool CTrackList::findTwoHandPart(int &rightHand, int &leftHand) const
{
    if (m_separatedRight >= 0) {
        rightHand = m_separatedRight;
        leftHand = m_separatedLeft;
        return true;
    }
    // Files made for the two-hand layout keep it however few notes one hand has.
    if (isPiano(LAYOUT_LEFT_HAND) && isPiano(LAYOUT_RIGHT_HAND)) {
        rightHand = LAYOUT_RIGHT_HAND;
        leftHand = LAYOUT_LEFT_HAND;
        return true;
    }
    int named[2] = {-1, -1}; // right, left
    int pianos[2] = {-1, -1};
    int pianoCount = 0;
    for (int chan = 0; chan < MAX_MIDI_CHANNELS; chan++) {
        if (!isPiano(chan))
            continue;
        // Only the first two are kept, but the count goes on, so that three or more pianos are not
        // taken for a pair below.
        if (pianoCount < 2)
            pianos[pianoCount] = chan;
        pianoCount++;
        const int hand = channelHand(chan);
        // If several channels name the same hand, the lowest channel gets it.
        if (hand == HAND_RIGHT && named[0] < 0)
            named[0] = chan;
        else if (hand == HAND_LEFT && named[1] < 0)
            named[1] = chan;
    }
    // Names are enough whatever the number of piano channels; the ranges are compared only when
    // there are exactly two.
    if (named[0] >= 0 && named[1] >= 0) {
        rightHand = named[0];
        leftHand = named[1];
        return true;
    }
    if (pianoCount == 2 && splitsClearly(pianos[0], pianos[1], rightHand, leftHand))
        return true;
    // splitsClearly may have written its guess before it said no.
    rightHand = leftHand = -1;
    return false;
}

bool CTrackList::isPianoPartConvention() const
{
    int right, left;
    return findTwoHandPart(right, left);
}

// The piano channel with the most notes; else the busiest channel but the drums.
int CTrackList::defaultChannel() const
{
    int best = -1;
    // Each pass admits more: first the pianos, then every channel but the drums, at last the drums
    // too. A song of drums alone thus still has a default, and -1 is left only when no channel has
    // notes.
    for (int pass = 0; pass < 3 && best < 0; pass++) {
        int most = 0;
        for (int chan = 0; chan < MAX_MIDI_CHANNELS; chan++) {
            if (!m_channelHasNotes[chan] || (pass == 0 && !isPiano(chan)) ||
                (pass == 1 && chan == DRUM_CHANNEL))
                continue;
            const int count = noteCount(chan);
            // The first channel admitted is taken whatever its count; after that only more notes
            // win, so a tie keeps the lower channel.
            if (best < 0 || count > most) {
                best = chan;
                most = count;
            }
        }
    }
    return best;
}

bool CTrackList::channelHasNotes(int channel) const
{
    return channel >= 0 && channel < MAX_MIDI_CHANNELS && m_channelHasNotes[channel];
}

int CTrackList::firstProgram(int channel) const
{
    if (channel < 0 || channel >= MAX_MIDI_CHANNELS)
        return -1;
    return m_firstProgram[channel];
}

// Takes the number counted from 1, with 0 for "(None)"; a program from a message needs 1 added.
QString CTrackList::gmInstrumentName(int number)
{
    if (number < 0 || number > 128)
        return QString();
    return QString::fromLatin1(INSTRUMENT_NAMES[number]);
}

QString CTrackList::instrumentName(int channel) const
{
    if (channel < 0 || channel >= MAX_MIDI_CHANNELS)
        return QString();
    if (channel == DRUM_CHANNEL)
        return QStringLiteral("Drums");
    // A channel without a first program holds -1, which becomes 0 here and reads "(None)".
    const QString name = gmInstrumentName(m_firstProgram[channel] + 1);
    return name.isEmpty() ? QStringLiteral("Unknown") : name;
}

// Counts the notes struck, not their length as keyFromNotes does, and looks neither at the file's
// signature nor at the mode.
int CTrackList::guessKeySignature(int channelA, int channelB) const
{
    int bins[12] = {};
    for (int chan = 0; chan < MAX_MIDI_CHANNELS; chan++) {
        if (chan == DRUM_CHANNEL || (channelA != -1 && chan != channelA && chan != channelB))
            continue;
        for (int note = 0; note < 128; note++)
            bins[note % 12] += m_noteCounts[chan][note];
    }

    int best = 0;
    int signature = 0;
    for (const KeyCandidate &key : KEY_CANDIDATES) {
        int score = 0;
        // One note each of G, A, B, C, D, E and F sharp scores 7 for G major and 6 for C major,
        // which lacks the F sharp.
        for (int degree : MAJOR_SCALE)
            score += bins[(key.tonic + degree) % 12];
        // Only a better score replaces the best, so ties go to the earlier candidate: C, D, E, F,
        // G and A without any B fit C and F major alike, and C is kept. Without notes the
        // signature stays 0.
        if (score > best) {
            best = score;
            signature = key.signature;
        }
    }
    return signature;
}

// Empty, "untitled", "Track 3", an instrument's name: says nothing of a song or a part.
bool CTrackList::isGenericName(const QString &name)
{
    // A name of signs alone, such as "---", has no words either.
    const QStringList words = nameWords(name);
    if (words.isEmpty())
        return true;
    const QString text = words.join(QLatin1Char(' '));
    // Anchored at both ends, so "track 3" and "track3" match but "song of the sea" does not.
    static const QRegularExpression placeholder(QStringLiteral(
        "^(untitled|no ?name|new song|song|sequence|seq|control track|conductor track|tempo track|tempo map|"
        "track|trk|spår|spur|piste|traccia|pista)( ?[0-9]+)?$"));
    if (placeholder.match(text).hasMatch())
        return true;

    // An instrument's name, perhaps with a number ("Electric Piano 1", "Flute 2").
    QString instrument = name.trimmed().toLower();
    // Takes off a closing number with the signs before it: "flute #2" becomes "flute".
    static const QRegularExpression number(QStringLiteral("[\\s#_-]*[0-9]+$"));
    // Both forms are tried because some table names end in a number themselves: "electric piano 1"
    // is found as it stands, "flute 2" only without its number.
    for (const QString &candidate : {instrument, QString(instrument).remove(number)}) {
        // Starts at 1 to leave out "(None)", which is no instrument.
        for (int program = 1; program <= 128; program++) {
            if (candidate == gmInstrumentName(program).toLower())
                return true;
        }
        if (contains(OTHER_INSTRUMENT_NAMES, candidate))
            return true;
    }
    return false;
}

bool CTrackList::isPlaceholderName(const QString &name)
{
    if (isGenericName(name))
        return true;
    // "Piano", a hand, or both: "Piano RH", "Right Hand", "Piano 1".
    const QStringList words = nameWords(name);
    bool onlyPianoAndHands = true;
    for (const QString &word : words) {
        if (word != QLatin1String("piano") && word != QLatin1String("hand") && !isNumber(word) &&
            !contains(RIGHT_HAND_WORDS, word) && !contains(LEFT_HAND_WORDS, word))
            onlyPianoAndHands = false;
    }
    // One of the two words must be there: "Piano RH" and "Hand 2" are placeholders, while "Left"
    // alone is not.
    return onlyPianoAndHands &&
           (words.contains(QLatin1String("piano")) || words.contains(QLatin1String("hand")));
}

// "3 Grand Piano", and the track's name where it says more than the instrument.
QString CTrackList::partLabel(int channel) const
{
    QString label = QString::number(channel + 1) + QLatin1Char(' ') + instrumentName(channel);
    const QStringList instrumentWords = nameWords(instrumentName(channel));
    for (const QString &name : m_trackNames[channel]) {
        bool saysMore = false;
        for (const QString &word : nameWords(name)) {
            // On a grand piano "Piano RH" says more through "rh", since "piano" is a word of the
            // instrument's own name.
            if (!instrumentWords.contains(word) && !contains(GENERIC_WORDS, word) && !isNumber(word))
                saysMore = true;
        }
        // The second test drops names such as "Flute" on a piano channel, which differ from the
        // instrument but only name another one. The first telling name wins, and track numbers are
        // used only when there is none.
        if (saysMore && !isGenericName(name))
            return label + QStringLiteral(" - ") + name;
    }
    // One of several tracks of one channel in the file: which one.
    if (m_sharedChannels & (1u << channel)) {
        QStringList numbers;
        for (int slot = 0; slot < 64; slot++) {
            // Slots count from 0 and are shown from 1: bits 0 and 2 give "Tracks 1, 3".
            if ((m_channelTracks[channel] >> slot) & 1u)
                numbers.append(QString::number(slot + 1));
        }
        if (!numbers.isEmpty())
            return label +
                   (numbers.size() == 1 ? QStringLiteral(" - Track ") : QStringLiteral(" - Tracks ")) +
                   numbers.join(QStringLiteral(", "));
    }
    return label;
}

// Turns the survey into rows and passes the results on to the pianist's part, the song and the
// stave. It works from the finished counts, so a message or a name that arrives later shows only
// after another call.
void CTrackList::refresh()
{
    m_parts.clear();
    m_defaultRow = 0;
    int rightHand = -1, leftHand = -1;
    const bool twoHands = findTwoHandPart(rightHand, leftHand);
    // -1 when there are two hands, so that no row matches it in the loop below.
    const int single = twoHands ? -1 : defaultChannel();

    for (int chan = 0; chan < MAX_MIDI_CHANNELS; chan++) {
        if (!m_channelHasNotes[chan])
            continue;
        int rowChannel = chan;
        // Both rows of the two-hand part stand for it; the later one is selected.
        if (twoHands && (chan == rightHand || chan == leftHand)) {
            // Choosing either row makes the left hand's channel the active part; the row keeps its
            // own channel beside it for its label and tracks.
            rowChannel = leftHand;
            // The size before the append is the index of the row about to be added. With notes on
            // channels 0, 2 and 3 and the hands on the last two, this is set to 1 and then to 2.
            m_defaultRow = static_cast<int>(m_parts.size());
        } else if (chan == single) {
            m_defaultRow = static_cast<int>(m_parts.size());
        }
        m_parts.append(CPartRow(partLabel(chan), rowChannel, chan));
    }

    if (twoHands) {
        pianistPart().setHandChannels(leftHand, rightHand);
        if (m_song)
            m_song->choosePartChannel(leftHand);
        logInfo("Active both");
    } else {
        // Takes back the hands that an earlier song may have set.
        pianistPart().setHandChannels(-1, -1);
        if (m_song && single >= 0)
            m_song->choosePartChannel(single);
    }
    chooseKey();
    // The stave's key is shared, not kept per list, so it has to follow each newly chosen key.
    CStavePlacement::setKeySignature(m_keySignature);

    // The two lowest channels on which the song plays no notes.
    int freeChannels[2] = {-1, -1};
    int found = 0;
    for (int chan = 0; chan < MAX_MIDI_CHANNELS && found < 2; chan++) {
        if (!m_channelHasNotes[chan])
            freeChannels[found++] = chan;
    }
    // Both or none: with fewer than two free channels the song is not told of any.
    if (found == 2) {
        if (m_song)
            m_song->setPianistChannels(freeChannels[0], freeChannels[1]);
        logInfo("Using Pianist Channels %d + %d", freeChannels[0] + 1, freeChannels[1] + 1);
    }
}

QStringList CTrackList::partLabels() const
{
    QStringList labels;
    for (const CPartRow &row : m_parts)
        labels.append(row.m_label);
    return labels;
}

// For both rows of a two-hand part this is the left hand's channel; rowOwnChannel tells them
// apart.
int CTrackList::rowChannel(int row) const
{
    if (row < 0 || row >= m_parts.size())
        return -1;
    return m_parts.at(row).m_channel;
}

int CTrackList::rowOwnChannel(int row) const
{
    if (row < 0 || row >= m_parts.size())
        return -1;
    return m_parts.at(row).m_ownChannel;
}

quint64 CTrackList::rowTracks(int row) const
{
    const int channel = rowOwnChannel(row);
    // rowOwnChannel has checked the row, so -1 is the only value that must not be used as an
    // index.
    return channel < 0 ? 0 : m_channelTracks[channel];
}

// Acts on the song alone; m_defaultRow stays what refresh found.
void CTrackList::selectRow(int row)
{
    if (!m_song || row < 0 || row >= m_parts.size())
        return;
    m_song->choosePartChannel(m_parts.at(row).m_channel);
}
