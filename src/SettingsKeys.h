// SPDX-License-Identifier: GPL-3.0-or-later
// Every key of the per-user settings store with its type and default. Readers and
// writers name these constants and never spell a key or a default themselves.
#pragma once

#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

// Every key defined below, with its default: the keys the store understands.
struct CKnownSettingsKey
{
    const char *name;
    QVariant defaultValue;
};
inline std::vector<CKnownSettingsKey> &knownSettingsKeys()
{
    static std::vector<CKnownSettingsKey> keys;
    return keys;
}

template <typename T> struct CSettingsKey
{
    using Type = T;
    CSettingsKey(const char *keyName, T keyDefault) : name(keyName), defaultValue(std::move(keyDefault))
    {
        knownSettingsKeys().push_back({name, QVariant::fromValue(defaultValue)});
    }
    const char *name; // case-sensitive; a "/" makes the part before it an INI group
    T defaultValue;
};

// Full file name of the current song, with "/" separators.
inline const CSettingsKey<QString> KEY_CURRENT_SONG{"CurrentSong", QString()};

inline const CSettingsKey<QPoint> KEY_WINDOW_POS{"window/pos", QPoint(25, 25)};
inline const CSettingsKey<QSize> KEY_WINDOW_SIZE{"window/size", QSize(800, 600)};

// MIDI port names; the input "None (PC Keyboard)" is the computer keyboard.
inline const CSettingsKey<QString> KEY_MIDI_INPUT{"midi/input", QString()};
inline const CSettingsKey<QString> KEY_MIDI_OUTPUT{"midi/output", QString()};
// The latency fix, in milliseconds, 0 .. MAX_MIDI_LATENCY_MS (what the dialog offers).
inline const CSettingsKey<int> KEY_MIDI_LATENCY{"midi/latency", 0};
inline const int MAX_MIDI_LATENCY_MS = 1000;
// The SoundFont file of the built-in synthesizer; empty: Debian's standard General MIDI
// SoundFont (CMidiDeviceSynth::defaultSoundFont).
inline const CSettingsKey<QString> KEY_SOUND_FONT{"midi/soundFont", QString()};
// The microphone as the MIDI input ("Microphone (acoustic piano)"): the sound device
// (empty: the sound system's default; with JACK the capture port connected to
// "Keyvane Microphone:in"), and the last calibration: the room's noise (which the
// detector takes as its floor) and the piano's loudest note, in dB below full scale.
inline const CSettingsKey<QString> KEY_MICROPHONE_DEVICE{"microphone/device", QString()};
inline const CSettingsKey<int> KEY_MICROPHONE_NOISE_FLOOR{"microphone/noiseFloor", -75};
inline const CSettingsKey<int> KEY_MICROPHONE_PIANO_LEVEL{"microphone/pianoLevel", -20};

// Sounds of the pianist's right and wrong notes: 0 = none, n = General MIDI program n
// counted from 1. The previous right sound is kept while the right sound is switched off.
inline const CSettingsKey<int> KEY_RIGHT_SOUND{"Keyboard/RightSound", 1};
inline const CSettingsKey<int> KEY_RIGHT_SOUND_PREVIOUS{"Keyboard/RightSoundPrevious", 1};
inline const CSettingsKey<int> KEY_WRONG_SOUND{"Keyboard/WrongSound", 7};

// The pianist's keyboard range, as MIDI note numbers.
inline const CSettingsKey<int> KEY_LOWEST_NOTE{"Keyboard/lowestNote", 0};
inline const CSettingsKey<int> KEY_HIGHEST_NOTE{"Keyboard/highestNote", 127};

inline const CSettingsKey<bool> KEY_OPENGL_OPTIMISE{"display/openGlOptimise", false};
inline const CSettingsKey<bool> KEY_TIMING_MARKERS{"score/timingMarkers", false};
// 0 "Automatic (Recommended)", 1 "On the Beat", 2 "After the Beat".
inline const CSettingsKey<int> KEY_STOP_POINT_MODE{"score/stopPointMode", 0};
inline const CSettingsKey<bool> KEY_NOTE_NAMES{"score/noteNames", false};

// Practice aids, all off until chosen: the metronome and the velocity of its accented
// click, one bar of clicks before playing starts and before each repetition, and the
// speed rising after a number of good repetitions of the repeated bars.
inline const CSettingsKey<bool> KEY_METRONOME{"practice/metronome", false};
inline const CSettingsKey<int> KEY_METRONOME_VOLUME{"practice/metronomeVolume", 100};
inline const CSettingsKey<bool> KEY_COUNT_IN{"practice/countIn", false};
inline const CSettingsKey<bool> KEY_SPEED_UP{"practice/speedUp", false};
inline const CSettingsKey<int> KEY_SPEED_UP_REPETITIONS{"practice/speedUpRepetitions", 3};
// Parts of a song: each track of a channel several tracks share is a part of its own,
// and a piano's hands on one channel are told apart by the music (false: the fixed
// split at middle C, notes from C4 up in the right hand).
inline const CSettingsKey<bool> KEY_PARTS_BY_TRACK{"parts/byTrack", true};
inline const CSettingsKey<bool> KEY_HANDS_BY_MUSIC{"parts/handsByMusic", true};
// The piano keyboard under the staves.
inline const CSettingsKey<bool> KEY_PIANO_KEYBOARD{"display/pianoKeyboard", true};
// The fingers a score writes, by its note heads and on the piano keyboard's wanted keys.
inline const CSettingsKey<bool> KEY_FINGERING{"score/fingering", true};

// File > Open Recent: full file names of the songs last opened, the newest first.
inline const CSettingsKey<QStringList> KEY_RECENT_SONGS{"file/recentSongs", QStringList()};
inline const int MAX_RECENT_SONGS = 10;
// A MusicXML score's repeats and endings play in turn; false: its measures straight through.
inline const CSettingsKey<bool> KEY_SCORE_REPEATS{"file/scoreRepeats", true};

// The language of the window: a code of LANGUAGES (Translations.h), or empty for the
// system's; read at start.
inline const CSettingsKey<QString> KEY_LANGUAGE{"display/language", QString()};
