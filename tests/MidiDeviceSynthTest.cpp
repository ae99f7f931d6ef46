// SPDX-License-Identifier: GPL-3.0-or-later
// The built-in synthesizer, rendered offline into buffers (no audio device): pitch, the
// end of a sound, volume, the pianist's two sounds, the messages played while the
// SoundFont loads, its port through the facade, and clean failures; the presets a song
// sounds with and those the synthesizer holds for it.
#include "MidiDeviceSynth.h"
#include "SynthPresets.h"

#include "JackServer.h"
#include "MidiDevice.h"
#include "StartupOptions.h"
#include "TestMessages.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

namespace {

// Plays messages into CMidiDeviceSynth and judges the samples that come back, so the checks are on
// sound rather than on internal state. Where no audio driver is named, renderSeconds() is also the
// clock: a render whose result is discarded stands for waiting while a note fades. rms() measures
// loudness, and spectrum() serves both the pitch and the likeness checks. The fixture's tests
// share one loaded synthesizer, which SetUp() resets before each of them. The remaining tests
// build their own, because they control what happens before, during and after loading.
const int RATE = SYNTH_SAMPLE_RATE;
const int READY_MS = 60000; // loading takes a fraction of a second; this only catches a hang

// `seconds` of the synthesizer's output, left and right mixed.
std::vector<float> renderSeconds(CMidiDeviceSynth &synth, double seconds)
{
    // The cast drops a fraction of a frame, so 0.5 seconds gives RATE / 2 frames, rounded down.
    const int frames = static_cast<int>(seconds * RATE);
    std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
    synth.render(left.data(), right.data(), frames);
    // The mix is written over the left channel. Halving the sum keeps it within the range of the
    // two inputs, so thresholds mean the same for one channel or both.
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = 0.5f * (left[i] + right[i]);
    return left;
}

double rms(const std::vector<float> &samples)
{
    // Squares are summed in double because a few seconds hold very many tiny values, and the
    // silence checks go down to 1e-5.
    double sum = 0;
    for (float sample : samples)
        sum += static_cast<double>(sample) * sample;
    // No samples give 0 instead of a division by zero. A constant signal of 0.5 gives 0.5.
    return samples.empty() ? 0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

// Magnitude spectrum of the first 2^14 samples, Hann windowed.
std::vector<double> spectrum(const std::vector<float> &samples)
{
    // The transform below halves its length again and again, so the size must be a power of two,
    // here 16384. Shorter input leaves zeros at the end, and samples beyond the size are ignored.
    const size_t size = 1 << 14;
    std::vector<std::complex<double>> data(size);
    // The window is 0 at the first and last sample and close to 1 in the middle. Without that fade
    // the cut edges of the recording would smear every partial over many bins.
    for (size_t i = 0; i < size && i < samples.size(); ++i)
        data[i] = samples[i] * (0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / (size - 1)));
    // Puts the samples into bit-reversed order, which the in-place passes below need. j counts
    // like i but carries from the top bit down: i = 1, 2, 3 gives j = 8192, 4096, 12288.
    for (size_t i = 1, j = 0; i < size; ++i) {
        size_t bit = size >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        // Each pair is met twice, once from either side. Swapping only when i is the smaller keeps
        // the second visit from undoing the first.
        if (i < j)
            std::swap(data[i], data[j]);
    }
    // Each pass joins neighbouring transforms of half the length into one of the full length, from
    // 2 up to 16384, so 14 passes in all.
    for (size_t length = 2; length <= size; length <<= 1) {
        const std::complex<double> step = std::polar(1.0, -2 * M_PI / static_cast<double>(length));
        for (size_t start = 0; start < size; start += length) {
            std::complex<double> w = 1;
            for (size_t k = 0; k < length / 2; ++k, w *= step) {
                // The odd half is turned and stored first, and the upper element is written before
                // the lower one, since both results need the old value of data[start + k].
                const std::complex<double> odd = w * data[start + k + length / 2];
                data[start + k + length / 2] = data[start + k] - odd;
                data[start + k] += odd;
            }
        }
    }
    // Real input gives a spectrum whose upper half mirrors the lower one, so only the first 8192
    // bins carry information.
    std::vector<double> magnitudes(size / 2);
    for (size_t i = 0; i < magnitudes.size(); ++i)
        magnitudes[i] = std::abs(data[i]);
    return magnitudes;
}

double strongestFrequency(const std::vector<float> &samples)
{
    const std::vector<double> magnitudes = spectrum(samples);
    // Bin 0 and the last bin are never the peak, because the interpolation reads a neighbour on
    // each side.
    size_t peak = 1;
    for (size_t i = 1; i + 1 < magnitudes.size(); ++i)
        if (magnitudes[i] > magnitudes[peak])
            peak = i;
    // Parabolic interpolation between the neighbouring bins.
    const double a = magnitudes[peak - 1], b = magnitudes[peak], c = magnitudes[peak + 1];
    // The offset leans towards the louder neighbour: a = 2, b = 4, c = 3 gives 0.5 * -1 / -3,
    // about 0.17 of a bin upwards. Pure silence gives 0 / 0, and the resulting NaN fails any
    // EXPECT_NEAR.
    const double offset = 0.5 * (a - c) / (a - 2 * b + c);
    // Twice the number of magnitudes is the transform length, so one bin is RATE / 16384 wide.
    return (static_cast<double>(peak) + offset) * RATE / (2.0 * static_cast<double>(magnitudes.size()));
}

// 1 for spectra of the same shape, less the more they differ.
double similarity(const std::vector<float> &first, const std::vector<float> &second)
{
    const std::vector<double> a = spectrum(first), b = spectrum(second);
    // The cosine of the angle between the two spectra taken as vectors. Loudness cancels out: with
    // b = 2a the result is 2aa / sqrt(aa * 4aa) = 1. Magnitudes are not negative, so the result
    // lies between 0 and 1.
    double dot = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        dot += a[i] * b[i];
        aa += a[i] * a[i];
        bb += b[i] * b[i];
    }
    return dot / std::sqrt(aa * bb);
}

// Equal temperament around note 69 at 440 Hz: note 57 is 220 Hz and note 71 about 493.9 Hz. The
// parameter is a double, so fractions of a semitone work too.
double noteFrequency(double note)
{
    return 440.0 * std::pow(2.0, (note - 69) / 12);
}

// A synthesizer rendered by the test, loaded once for the whole suite.
class MidiDeviceSynthOffline : public testing::Test
{
protected:
    // A failure is only recorded here, and SetUp() reports it for each test together with the
    // SoundFont's path.
    static void SetUpTestSuite()
    {
        s_synth = new CMidiDeviceSynth;
        // Must come before open(). With no driver named, the tests themselves fetch the sound
        // through render().
        s_synth->setAudioDrivers({});
        // The wait is skipped when open() fails, so a missing SoundFont shows at once and not
        // after the full timeout.
        s_ready = s_synth->open() && s_synth->waitUntilReady(READY_MS);
    }
    static void TearDownTestSuite()
    {
        delete s_synth;
        s_synth = nullptr;
    }

    void SetUp() override
    {
        // A fatal failure in SetUp() makes GoogleTest skip the test body, so no test measures a
        // synthesizer that never loaded.
        ASSERT_TRUE(s_ready) << "no General MIDI SoundFont: " << CMidiDeviceSynth::defaultSoundFont();
        // Every test starts from silence with the General MIDI defaults.
        play(msg(MSG_SYSEX_BYTE, 0, 0xF0, 0));
        // With the F0 above, these bytes form the General MIDI System On message. They go in one
        // at a time, and MSG_SYSEX_END marks the message as complete.
        for (int byte : {0x7E, 0x7F, 0x09, 0x01, 0xF7})
            play(msg(MSG_SYSEX_BYTE, 0, byte, 0));
        play(msg(MSG_SYSEX_END, 0, 0, 0));
        // Clears what an earlier test may have left on a channel, such as volume 0, a held pedal
        // or a pitch bend, so that the tests pass in any order.
        for (int channel = 0; channel < MAX_MIDI_CHANNELS; ++channel) {
            play(msg(MSG_CONTROL_CHANGE, channel, 120, 0)); // all sound off
            play(msg(MSG_CONTROL_CHANGE, channel, 121, 0)); // reset controllers
            // Program 0 is the piano, which the tests that choose no program rely on.
            play(msg(MSG_PROGRAM_CHANGE, channel, 0, 0));
        }
        // Three discarded seconds let the reverb of the test before die away. Otherwise it would
        // count in the first measurement.
        renderSeconds(*s_synth, 3.0);
    }

    static void play(const CMidiMessage &message) { s_synth->playMessage(message); }

    // Static because the suite's set-up and tear-down are static. The suite owns the object from
    // SetUpTestSuite() until TearDownTestSuite() deletes it.
    static CMidiDeviceSynth *s_synth;
    static bool s_ready;
};

CMidiDeviceSynth *MidiDeviceSynthOffline::s_synth = nullptr;
bool MidiDeviceSynthOffline::s_ready = false;

} // namespace

TEST_F(MidiDeviceSynthOffline, ANoteSoundsAtItsPitch)
{
    // These are 220, 440 and about 659 Hz.
    for (int note : {57, 69, 76}) {
        play(msg(MSG_NOTE_ON, 0, note, 100));
        const double frequency = strongestFrequency(renderSeconds(*s_synth, 0.5));
        play(msg(MSG_NOTE_OFF, 0, note, 0));
        // The tolerance of 1.5 percent is about a quarter of a semitone, which is near 6 percent.
        // At 440 Hz it allows 6.6 Hz, while the next note up is 26 Hz away.
        EXPECT_NEAR(frequency, noteFrequency(note), noteFrequency(note) * 0.015) << "note " << note;
        // Lets the note fade before the next one, whose spectrum would otherwise contain both.
        renderSeconds(*s_synth, 2.0);
    }
    // Pitch bend, least significant seven bits first: +2 semitones at the top.
    play(msg(MSG_PITCH_BEND, 0, 0x7F, 0x7F));
    // Both data bytes at 0x7F make 16383, against a centre of 8192, so note 69 must sound as note
    // 71. The bend stays in force, and the next SetUp() clears it.
    play(msg(MSG_NOTE_ON, 0, 69, 100));
    EXPECT_NEAR(strongestFrequency(renderSeconds(*s_synth, 0.5)), noteFrequency(71),
                noteFrequency(71) * 0.015);
}

TEST_F(MidiDeviceSynthOffline, NoteOffAllNotesOffAndThePedalEndTheSound)
{
    struct Case
    {
        const char *what;
        std::vector<CMidiMessage> end;
    };
    // clang-format off
    const Case cases[] = {
        {"note off", {msg(MSG_NOTE_OFF, 0, 60, 64)}},
        {"note on with velocity 0", {msg(MSG_NOTE_ON, 0, 60, 0)}},
        {"all notes off", {msg(MSG_CONTROL_CHANGE, 0, 123, 0)}},
    };
    // clang-format on
    for (const Case &c : cases) {
        play(msg(MSG_NOTE_ON, 0, 60, 100));
        // Proves that the note sounded at all. Without this a mute synthesizer would pass the
        // silence check below.
        EXPECT_GT(rms(renderSeconds(*s_synth, 0.3)), 1e-3) << c.what;
        for (const CMidiMessage &message : c.end)
            play(message);
        renderSeconds(*s_synth, 2.5); // the release and the reverb's tail
        // The silence limit is a hundred times below the level required while the note sounds.
        EXPECT_LT(rms(renderSeconds(*s_synth, 0.5)), 1e-5) << c.what;
    }

    // With the sustain pedal down the note goes on after its note off, until the pedal is up.
    play(msg(MSG_CONTROL_CHANGE, 0, 64, 127));
    play(msg(MSG_NOTE_ON, 0, 60, 100));
    renderSeconds(*s_synth, 0.2);
    play(msg(MSG_NOTE_OFF, 0, 60, 0));
    // The same wait that brought silence in the cases above, so whatever still sounds after it is
    // due to the pedal.
    renderSeconds(*s_synth, 2.5);
    // The limit is lower than for a fresh note because a held piano note has decayed by now, yet
    // it is ten times the silence limit.
    EXPECT_GT(rms(renderSeconds(*s_synth, 0.5)), 1e-4) << "held by the pedal";
    // No second note off follows: releasing the pedal must carry out the one that came while it
    // was down.
    play(msg(MSG_CONTROL_CHANGE, 0, 64, 0));
    renderSeconds(*s_synth, 2.5);
    EXPECT_LT(rms(renderSeconds(*s_synth, 0.5)), 1e-5) << "pedal up";
}

TEST_F(MidiDeviceSynthOffline, TheVolumeControllerScalesTheSound)
{
    std::vector<double> levels;
    // The expectations below use the positions in this list: levels[0] is full volume, levels[1]
    // about half and levels[2] none.
    for (int volume : {127, 64, 0}) {
        play(msg(MSG_CONTROL_CHANGE, 0, 7, volume));
        play(msg(MSG_NOTE_ON, 0, 60, 100));
        levels.push_back(rms(renderSeconds(*s_synth, 0.3)));
        play(msg(MSG_NOTE_OFF, 0, 60, 0));
        // Each level must be that of one note alone, so the note before has to fade first.
        renderSeconds(*s_synth, 2.5);
    }
    EXPECT_GT(levels[0], 1e-3);
    // Half the controller value means clearly less than half the amplitude, since the controller
    // does not act linearly. A square law, for example, gives (64 / 127)^2, about 0.25. The next
    // line keeps the level from dropping to almost nothing.
    EXPECT_LT(levels[1], levels[0] * 0.5);
    EXPECT_GT(levels[1], levels[0] * 0.05);
    EXPECT_LT(levels[2], levels[0] * 1e-3);
}

TEST_F(MidiDeviceSynthOffline, TheRightAndWrongNoteSoundsDiffer)
{
    // The pianist's default sounds: Grand Piano for right notes, Harpsichord for wrong.
    auto sound = [](int program) {
        play(msg(MSG_PROGRAM_CHANGE, 0, program, 0));
        play(msg(MSG_NOTE_ON, 0, 64, 100));
        const std::vector<float> samples = renderSeconds(*s_synth, 0.4);
        play(msg(MSG_NOTE_OFF, 0, 64, 0));
        // The ring-out is rendered away so that the next recording holds only its own program.
        renderSeconds(*s_synth, 2.5);
        return samples;
    };
    // The piano is recorded before and after the harpsichord. The second take is the control: it
    // shows that the program change works both ways and that equal sounds score as equal.
    const std::vector<float> piano = sound(0), harpsichord = sound(6), pianoAgain = sound(0);
    EXPECT_GT(similarity(piano, pianoAgain), 0.99);
    EXPECT_LT(similarity(piano, harpsichord), 0.9);
}

TEST_F(MidiDeviceSynthOffline, SystemExclusiveReachesTheSynthesizer)
{
    // The lambda sets no program, so what it records shows which program is in force.
    auto note = []() {
        play(msg(MSG_NOTE_ON, 0, 64, 100));
        const std::vector<float> samples = renderSeconds(*s_synth, 0.4);
        play(msg(MSG_NOTE_OFF, 0, 64, 0));
        renderSeconds(*s_synth, 2.5);
        return samples;
    };
    const std::vector<float> piano = note();
    // The harpsichord is chosen first so that the reset has something to undo. If the
    // system-exclusive message were ignored, the second note would differ from the piano and the
    // final comparison would fail.
    play(msg(MSG_PROGRAM_CHANGE, 0, 6, 0));
    // General MIDI System On resets the program to the piano.
    for (int byte : {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7})
        play(msg(MSG_SYSEX_BYTE, 0, byte, 0));
    play(msg(MSG_SYSEX_END, 0, 0, 0));
    EXPECT_GT(similarity(piano, note()), 0.99);
}

TEST(SynthPresets, ThePresetsOfASongAreThoseInForceAtItsNoteOns)
{
    // Shortens the expected lists below: preset() turns a bank and a program into the one number
    // that presets() returns.
    auto p = [](int bank, int program) { return CSynthPresets::preset(bank, program); };
    struct Case
    {
        const char *what;
        std::vector<CMidiMessage> song;
        std::vector<int> presets;
    };
    // clang-format off
    const Case cases[] = {
        {"no program change: the piano", {msg(MSG_NOTE_ON, 3, 60, 90)}, {p(0, 0)}},
        {"nothing played, nothing used", {msg(MSG_PROGRAM_CHANGE, 0, 48, 0)}, {}},
        {"a note on of velocity 0 is a note off",
         {msg(MSG_PROGRAM_CHANGE, 0, 48, 0), msg(MSG_NOTE_ON, 0, 60, 0)}, {}},
        {"the program at each note",
         {msg(MSG_PROGRAM_CHANGE, 0, 40, 0), msg(MSG_NOTE_ON, 0, 60, 90),
          msg(MSG_PROGRAM_CHANGE, 0, 41, 0), msg(MSG_PROGRAM_CHANGE, 0, 42, 0), msg(MSG_NOTE_ON, 0, 62, 90)},
         {p(0, 40), p(0, 42)}},
        {"the bank select stays for later programs",
         {msg(MSG_CONTROL_CHANGE, 1, 0, 8), msg(MSG_PROGRAM_CHANGE, 1, 4, 0), msg(MSG_NOTE_ON, 1, 60, 90),
          msg(MSG_PROGRAM_CHANGE, 1, 6, 0), msg(MSG_NOTE_ON, 1, 60, 90)},
         {p(8, 4), p(8, 6)}},
        {"the bank's lower bits are not FluidSynth's",
         {msg(MSG_CONTROL_CHANGE, 1, 32, 3), msg(MSG_NOTE_ON, 1, 60, 90)}, {p(0, 0)}},
        {"channels apart",
         {msg(MSG_CONTROL_CHANGE, 1, 0, 8), msg(MSG_PROGRAM_CHANGE, 2, 24, 0), msg(MSG_NOTE_ON, 2, 60, 90)},
         {p(0, 24)}},
        {"the percussion channel plays from the drum bank",
         {msg(MSG_CONTROL_CHANGE, 9, 0, 8), msg(MSG_NOTE_ON, 9, 36, 90), msg(MSG_PROGRAM_CHANGE, 9, 25, 0),
          msg(MSG_NOTE_ON, 9, 38, 90)},
         {p(128, 0), p(128, 25)}},
        {"internal messages carry no channel to follow",
         {msg(MSG_TEMPO, 0, 500000, 0), msg(MSG_END_OF_SONG, 0, 0, 0)}, {}},
    };
    // clang-format on
    for (const Case &c : cases) {
        // A new object for each case, because banks and programs carry over from one message to
        // the next.
        CSynthPresets presets;
        for (const CMidiMessage &message : c.song)
            presets.examine(message);
        EXPECT_EQ(presets.presets(), c.presets) << c.what;
    }

    // The pianist's echo sounds join them; clear() starts a new song.
    CSynthPresets presets;
    presets.examine(msg(MSG_CONTROL_CHANGE, 2, 0, 8));
    // Channel 2 had its bank set to 8 just above, so program 6 counts as preset 6 of bank 8.
    presets.addProgram(2, 6);
    // Channel 9 is the percussion channel, so its program comes from bank 128 without a bank
    // select.
    presets.addProgram(9, 0);
    presets.addProgram(3, -1); // no sound
    // Channels count from 0 to 15, so 16 names none and adds nothing.
    presets.addProgram(16, 5);
    EXPECT_EQ(presets.presets(), (std::vector<int>{p(8, 6), p(128, 0)}));
    presets.clear();
    // The same call as before clear() now gives bank 0, which shows that clear() forgets the
    // channels' banks as well as the list.
    presets.addProgram(2, 6);
    EXPECT_EQ(presets.presets(), std::vector<int>{p(0, 6)});
}

TEST(MidiDeviceSynth, TheKeptPresetsAreHeldWithFluidSynthsSubstitutes)
{
    auto p = [](int bank, int program) { return CSynthPresets::preset(bank, program); };
    CMidiDeviceSynth synth;
    synth.setAudioDrivers({});
    // Asked for before the SoundFont loads: the loader holds them.
    synth.keepPresets({p(0, 48), p(99, 5), p(128, 100), p(0, 48)});
    ASSERT_TRUE(synth.open());
    ASSERT_TRUE(synth.waitUntilReady(READY_MS));
    // Bank 99 gives way to the same program in bank 0, and drum program 100 to kit 0. Program 48
    // was asked for twice and is held once. The expected list is in ascending order, not in the
    // order of the request.
    EXPECT_EQ(synth.heldPresets(), (std::vector<int>{p(0, 5), p(0, 48), p(128, 0)}));

    // Another song: what it does not name is let go.
    synth.keepPresets({p(0, 24)});
    // Read straight after the call: once the SoundFont is loaded, the change is complete when
    // keepPresets() returns.
    EXPECT_EQ(synth.heldPresets(), std::vector<int>{p(0, 24)});

    // A held preset sounds at once after a program change to it.
    synth.playMessage(msg(MSG_PROGRAM_CHANGE, 0, 24, 0));
    synth.playMessage(msg(MSG_NOTE_ON, 0, 60, 100));
    // Only a tenth of a second is rendered, so a preset that came in late would fail here.
    EXPECT_GT(rms(renderSeconds(synth, 0.1)), 1e-3);

    // Changed while loading: the hand-over catches up.
    synth.close();
    ASSERT_TRUE(synth.open());
    // Comes right after open() to fall into the load. The result must be the same if loading has
    // already finished.
    synth.keepPresets({p(0, 40)});
    ASSERT_TRUE(synth.waitUntilReady(READY_MS));
    EXPECT_EQ(synth.heldPresets(), std::vector<int>{p(0, 40)});
}

TEST(MidiDeviceSynth, WithNoKitKeptTheFirstNoteOnThePercussionChannelStillSounds)
{
    auto p = [](int bank, int program) { return CSynthPresets::preset(bank, program); };
    // The kit is missing in both runs. They differ in whether a program change or the note itself
    // is the first message to need it.
    for (const bool programFirst : {false, true}) {
        CMidiDeviceSynth synth;
        synth.setAudioDrivers({});
        synth.keepPresets({p(0, 0)});
        ASSERT_TRUE(synth.open());
        ASSERT_TRUE(synth.waitUntilReady(READY_MS));
        // Confirms the starting point: no preset of the drum bank is held, so the note below needs
        // one that was not kept.
        EXPECT_EQ(synth.heldPresets(), std::vector<int>{p(0, 0)});
        if (programFirst)
            synth.playMessage(msg(MSG_PROGRAM_CHANGE, 9, 25, 0));
        synth.playMessage(msg(MSG_NOTE_ON, 9, 38, 100)); // a snare
        EXPECT_GT(rms(renderSeconds(synth, 0.1)), 1e-3)
            << (programFirst ? "after a program change" : "at once");
        // Kept again, the kit is the channel's once more.
        synth.keepPresets({p(0, 0), p(128, 0)});
        // The snare must have faded, or its tail could pass for the note that follows.
        renderSeconds(synth, 2.0);
        synth.playMessage(msg(MSG_NOTE_ON, 9, 36, 100));
        EXPECT_GT(rms(renderSeconds(synth, 0.1)), 1e-3);
    }
}

TEST(MidiDeviceSynth, MessagesPlayedWhileTheSoundFontLoadsAreKept)
{
    CMidiDeviceSynth synth;
    synth.setAudioDrivers({});
    // open() returns without waiting for the SoundFont, which is why messages can arrive before
    // there is anything to play them.
    ASSERT_TRUE(synth.open());
    synth.playMessage(msg(MSG_CONTROL_CHANGE, 0, 7, 0)); // before the load ends, most likely
    // Follows the volume message on purpose: replayed in order, this note is mute from the start.
    synth.playMessage(msg(MSG_NOTE_ON, 0, 60, 100));
    synth.playMessage(msg(MSG_NOTE_ON, 1, 64, 100));
    ASSERT_TRUE(synth.waitUntilReady(READY_MS));
    // Channel 0 was silenced by its volume; channel 1 sounds.
    EXPECT_GT(rms(renderSeconds(synth, 0.3)), 1e-3);
    // Only channel 1 gets a note off. The note on channel 0 is never released, so the silence
    // below holds only if its volume message was kept too.
    synth.playMessage(msg(MSG_NOTE_OFF, 1, 64, 0));
    renderSeconds(synth, 2.5);
    EXPECT_LT(rms(renderSeconds(synth, 0.5)), 1e-5) << "channel 0 is silent";
}

TEST(MidiDeviceSynth, IsListedAfterTheRtMidiPortsAndOpenedByName)
{
    setNoJackServer(); // no RtMidi ports at all
    CMidiDevice device;
    // The first argument is the direction, 0 for input and 1 for output. An index past the end, or
    // another direction, gives an empty name.
    EXPECT_EQ(device.portNameAt(1, 0), "Keyvane Synthesizer");
    EXPECT_EQ(device.portNameAt(1, 1), "");
    EXPECT_EQ(device.portNameAt(0, 0), "Microphone (acoustic piano)"); // the input's own
    EXPECT_EQ(device.portNameAt(2, 0), "");

    device.synthDevice()->setAudioDrivers({});
    // An empty name, another case and a name longer than the port's must all fail to match.
    for (const char *name : {"", "None", "keyvane", "Keyvane Synthesizer 2"})
        EXPECT_FALSE(device.openPortByName(1, name)) << name;
    EXPECT_FALSE(device.openPortByName(0, "Keyvane Synthesizer")) << "no input";
    // Checked after all the refused names, so none of those attempts may have started the
    // synthesizer.
    EXPECT_FALSE(device.synthDevice()->isOpen()) << "started only when chosen";

    // A part of the name is enough, here its beginning, though the case must agree.
    ASSERT_TRUE(device.openPortByName(1, "Keyvane"));
    ASSERT_TRUE(device.openPortByName(1, "Keyvane Synthesizer")) << "opening it again";
    ASSERT_TRUE(device.synthDevice()->waitUntilReady(READY_MS));
    device.playMessage(msg(MSG_NOTE_ON, 0, 60, 100));
    EXPECT_GT(rms(renderSeconds(*device.synthDevice(), 0.3)), 1e-3);
    EXPECT_EQ(device.pollInput(), 0);
}

TEST(MidiDeviceSynth, WithoutSoundFontOrAudioOutputOpeningFailsCleanly)
{
    QTemporaryDir dir;
    const std::string notASoundFont = dir.filePath("notes.sf2").toStdString();
    {
        // The inner scope closes the file, which writes the bytes to disk before a synthesizer
        // reads them.
        QFile file(QString::fromStdString(notASoundFont));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A well-formed RIFF header of another kind, so the check has to look further than the
        // first four letters. The length is given because the text contains zero bytes, which
        // would end it early.
        file.write("RIFF\x04\x00\x00\x00WAVE", 12);
    }
    struct Case
    {
        std::string soundFont;
        std::vector<std::string> drivers;
        // A piece of the text that open() must print, looked for in the captured output.
        const char *logged;
        int problem;
    };
    // clang-format off
    const Case cases[] = {
        {dir.filePath("missing.sf2").toStdString(), {}, "the file is missing or no SoundFont", SYNTH_BAD_SOUND_FONT},
        {notASoundFont, {}, "the file is missing or no SoundFont", SYNTH_BAD_SOUND_FONT},
        {"", {"no-such-driver", "another"}, "no audio output (no-such-driver: ", SYNTH_NO_AUDIO},
    };
    // clang-format on
    for (const Case &c : cases) {
        CMidiDeviceSynth synth;
        synth.setSoundFontPath(c.soundFont);
        synth.setAudioDrivers(c.drivers);
        EXPECT_EQ(synth.problem(), SYNTH_SOUNDS) << "before any open";
        // The check opens nothing and says what an open would.
        EXPECT_EQ(synth.checkSound(), c.problem) << c.logged;
        EXPECT_FALSE(synth.isOpen());
        // Capturing starts after checkSound(), so the log compared below comes from open() alone.
        testing::internal::CaptureStdout();
        EXPECT_FALSE(synth.open());
        EXPECT_EQ(synth.problem(), c.problem) << c.logged;
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_NE(log.find(std::string("Error: The synthesizer ")), std::string::npos) << log;
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        EXPECT_FALSE(synth.isOpen());
        // Nothing is measured here: the message goes to a synthesizer that did not open, and the
        // call just has to return.
        synth.playMessage(msg(MSG_NOTE_ON, 0, 60, 100));
        // With a timeout of 0 this asks for the state without waiting.
        EXPECT_FALSE(synth.waitUntilReady(0));
    }
}

TEST(MidiDeviceSynth, TheDesktopAudioOutputWorksOrSaysWhyNot)
{
    // No sound hardware in CI: every driver fails there, and the log names each one.
    CMidiDeviceSynth synth;
    // No drivers are set in this test, so open() tries the default list on whatever audio the
    // machine has.
    testing::internal::CaptureStdout();
    const bool opened = synth.open();
    const std::string log = testing::internal::GetCapturedStdout();
    // With no JACK server running, JACK's audio is not tried first.
    EXPECT_EQ(synth.audioDriversToTry(), (std::vector<std::string>{"pipewire", "pulseaudio", "alsa"}));
    // Either outcome passes. What is checked is that success names its driver and failure gives an
    // entry for each driver tried.
    if (opened) {
        EXPECT_NE(synth.audioDriver(), "");
        EXPECT_TRUE(synth.waitUntilReady(READY_MS));
    } else {
        for (const char *driver : {"pipewire: ", "pulseaudio: ", "alsa: "})
            EXPECT_NE(log.find(driver), std::string::npos) << log;
        EXPECT_FALSE(synth.isOpen());
    }

    // Through the facade a failed open leaves the output as it was.
    setNoJackServer();
    CMidiDevice device;
    // A missing SoundFont makes the open fail on every machine, whether or not it has sound.
    device.synthDevice()->setSoundFontPath("/nonexistent/keyvane.sf2");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(device.openPortByName(1, "Keyvane Synthesizer"));
    // The text is not needed, but the capture must be ended, as GoogleTest allows only one at a
    // time.
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(device.synthDevice()->isOpen());
}
