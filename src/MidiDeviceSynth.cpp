// SPDX-License-Identifier: GPL-3.0-or-later
#include "MidiDeviceSynth.h"

#include "Log.h"
#include "SynthPresets.h"

#include <fluidsynth.h>
#include <jack/jack.h>

#include <algorithm>
#include <chrono>
#include <cstring>

// Turns MIDI messages into sound with FluidSynth, handing one synthesizer over between three
// threads. open starts the audio driver and then a loader thread; the loader publishes its results
// through m_loadState. takeLoadedSynth, reached from playMessage, render and waitUntilReady,
// collects them on the caller's thread, plays the queued messages and only then shows the
// synthesizer to renderAudio through m_audioSynth. m_settings marks the device as open, so a
// failed open has to leave it null. close undoes the steps in an order that keeps each object
// alive while another thread may still use it.
const char *const CMidiDeviceSynth::PORT_NAME = "Keyvane Synthesizer";

namespace {

// Debian's link to the best General MIDI SoundFont installed first, then the files of
// the packages that provide one.
// clang-format off
const char *const SOUND_FONTS[] = {
    "/usr/share/sounds/sf2/default-GM.sf2",     "/usr/share/sounds/sf3/default-GM.sf3",
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",     "/usr/share/sounds/sf3/MuseScore_General.sf3",
    "/usr/share/sounds/sf3/FluidR3Mono_GM.sf3", "/usr/share/sounds/sf3/MuseScore_General_Lite.sf3",
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
};
// clang-format on

// FluidSynth reports why a driver fails only through its log; keep the text.
void keepMessage(int, const char *message, void *text)
{
    // The pointer is the string registered with fluid_set_log_function, so that string has to live
    // until the handler is replaced. Several messages are joined in order: "a" followed by "b"
    // leaves "a; b".
    std::string &kept = *static_cast<std::string *>(text);
    if (!kept.empty())
        kept += "; ";
    kept += message;
}

} // namespace

// The list leaves out jack on purpose: audioDriversToTry puts it in front at the moment of trying,
// because a server may start or stop during the program's run.
CMidiDeviceSynth::CMidiDeviceSynth()
    : m_audioDrivers{"pipewire", "pulseaudio", "alsa"}, m_pending(SYNTH_PENDING_SIZE)
{}

CMidiDeviceSynth::~CMidiDeviceSynth()
{
    // Joins the loader as well: destroying a std::thread that is still joinable would end the
    // program.
    close();
}

std::string CMidiDeviceSynth::defaultSoundFont()
{
    // The order of the table is the order of preference, and fluid_is_soundfont also passes over
    // names that do not exist.
    for (const char *file : SOUND_FONTS)
        if (fluid_is_soundfont(file))
            return file;
    return std::string();
}

std::string CMidiDeviceSynth::portNameAt(int direction, int index)
{
    if (direction != MIDI_DIRECTION_OUTPUT || index != 0)
        return std::string();
    return PORT_NAME;
}

bool CMidiDeviceSynth::openPortByName(int direction, std::string name)
{
    // Any leading part matches, case included: "Keyvane Synth" has 13 of the 19 characters and
    // opens the port. An empty name would match everything and is refused first.
    if (direction != MIDI_DIRECTION_OUTPUT || name.empty() ||
        std::strncmp(PORT_NAME, name.c_str(), name.size()) != 0 || name.size() > std::strlen(PORT_NAME))
        return false;
    return open();
}

std::string CMidiDeviceSynth::chosenSoundFont() const
{
    // A chosen path is used even when its file is missing, so open and checkSound report
    // SYNTH_BAD_SOUND_FONT instead of quietly playing a default font.
    return m_soundFontPath.empty() ? defaultSoundFont() : m_soundFontPath;
}

bool CMidiDeviceSynth::jackServerRuns()
{
    jack_status_t status;
    // JackNoStartServer keeps the question from starting a server by itself. The client exists
    // only for the test and is closed again at once.
    jack_client_t *client = jack_client_open("Keyvane probe", JackNoStartServer, &status);
    if (!client)
        return false;
    jack_client_close(client);
    return true;
}

std::vector<std::string> CMidiDeviceSynth::audioDriversToTry() const
{
    // Works on a copy, so jack is never stored in m_audioDrivers. With the default list and a
    // running server the result is jack, pipewire, pulseaudio, alsa; after setAudioDrivers the
    // list is returned as given.
    std::vector<std::string> drivers = m_audioDrivers;
    // A JACK server holds the sound card: the desktop's own outputs would wait for it.
    if (m_jackFirst && jackServerRuns())
        drivers.insert(drivers.begin(), "jack");
    return drivers;
}

// Shared by open and checkSound, so that the check tries the same audio format that open would
// use. The values have to be in place before a driver or synthesizer is created from the settings.
void CMidiDeviceSynth::applyAudioSettings(fluid_settings_t *settings)
{
    fluid_settings_setnum(settings, "synth.sample-rate", SYNTH_SAMPLE_RATE);
    fluid_settings_setnum(settings, "synth.gain", GAIN);
    fluid_settings_setint(settings, "audio.period-size", SYNTH_PERIOD_SIZE);
    fluid_settings_setint(settings, "audio.periods", SYNTH_PERIODS);
    // Through JACK, to the speakers without a patch bay.
    fluid_settings_setint(settings, "audio.jack.autoconnect", 1);
    fluid_settings_setstr(settings, "audio.jack.id", PORT_NAME);
}

int CMidiDeviceSynth::checkSound()
{
    if (isOpen())
        return SYNTH_SOUNDS;
    const std::string file = chosenSoundFont();
    if (file.empty())
        return SYNTH_NO_SOUND_FONT;
    if (!fluid_is_soundfont(file.c_str()))
        return SYNTH_BAD_SOUND_FONT;
    const std::vector<std::string> drivers = audioDriversToTry();
    if (drivers.empty())
        return SYNTH_SOUNDS; // rendered by the owner
    // Uses settings of its own and leaves m_settings null, so the device does not count as open
    // during the check. The trial driver finds m_audioSynth null and plays silence.
    fluid_settings_t *settings = new_fluid_settings();
    if (!settings)
        return SYNTH_NO_AUDIO;
    applyAudioSettings(settings);
    std::string name;
    std::string reasons;
    fluid_audio_driver_t *driver = openAudioDriver(settings, &name, &reasons);
    // The driver was created from these settings, so it goes first. Afterwards the pointer is only
    // tested for null.
    if (driver)
        delete_fluid_audio_driver(driver);
    delete_fluid_settings(settings);
    return driver ? SYNTH_SOUNDS : SYNTH_NO_AUDIO;
}

bool CMidiDeviceSynth::open()
{
    const std::string file = chosenSoundFont();
    if (isOpen()) {
        // Compares the file resolved now with the loaded one: a changed path, or a default font
        // that now resolves differently, leads to a full close and a new load.
        if (file == m_soundFontFile)
            return true;
        close();
    }
    if (file.empty()) {
        logError("The synthesizer finds no General MIDI SoundFont: install fluid-soundfont-gm, or choose a "
                 "SoundFont file");
        m_problem = SYNTH_NO_SOUND_FONT;
        return false;
    }
    if (!fluid_is_soundfont(file.c_str())) {
        logError("The synthesizer cannot use \"%s\": the file is missing or no SoundFont", file.c_str());
        m_problem = SYNTH_BAD_SOUND_FONT;
        return false;
    }

    m_settings = new_fluid_settings();
    if (!m_settings) {
        logError("The synthesizer cannot start: FluidSynth has no settings");
        m_problem = SYNTH_NO_AUDIO;
        return false;
    }
    applyAudioSettings(m_settings);
    // Set before the loader creates its synthesizer from these settings. This is what makes
    // samples load per preset, on which pinning in holdPresets and the kit-less percussion channel
    // rest.
    fluid_settings_setint(m_settings, "synth.dynamic-sample-loading", 1);
    if (!startAudio()) {
        // Back to null, or isOpen would report a device without audio as open.
        delete_fluid_settings(m_settings);
        m_settings = nullptr;
        m_problem = SYNTH_NO_AUDIO;
        return false;
    }
    m_problem = SYNTH_SOUNDS;

    m_soundFontFile = file;
    m_pending.clear();
    m_pendingOverflow = false;
    // The loader reads this copy, so keepPresets may change m_wantedPresets while it runs;
    // takeLoadedSynth compares the two afterwards.
    m_loaderPresets = m_wantedPresets;
    m_heldPresets.clear();
    m_drumsUnset = false;
    m_drumProgram = 0;
    // Stored before the thread starts: the other way round, it could overwrite the loader's
    // LOAD_DONE or LOAD_FAILED. Relaxed order is enough, as starting a thread already makes
    // earlier writes visible to it.
    m_loadState.store(LOAD_RUNNING, std::memory_order_relaxed);
    m_loader = std::thread(&CMidiDeviceSynth::load, this);
    if (m_driver)
        logInfo("%s: \"%s\" through %s, %.1f ms of buffering", PORT_NAME, file.c_str(), m_audioDriver.c_str(),
                bufferMilliseconds());
    return true;
}

bool CMidiDeviceSynth::startAudio()
{
    m_audioDriver.clear();
    // Only an explicitly set empty list means rendering by the owner. m_driver then stays null,
    // which is the condition render tests.
    if (m_audioDrivers.empty() && !m_jackFirst)
        return true; // rendered by the owner
    std::string reasons;
    m_driver = openAudioDriver(m_settings, &m_audioDriver, &reasons);
    if (m_driver)
        return true;
    logError("The synthesizer has no audio output (%s)", reasons.c_str());
    return false;
}

fluid_audio_driver_t *CMidiDeviceSynth::openAudioDriver(fluid_settings_t *settings, std::string *driverName,
                                                        std::string *reasons)
{
    for (const std::string &name : audioDriversToTry()) {
        std::string errors;
        // The log handlers belong to the whole library, so they are replaced only around this one
        // attempt. They point at the local errors string and have to be put back before it goes
        // out of scope.
        const fluid_log_function_t previousError = fluid_set_log_function(FLUID_ERR, keepMessage, &errors);
        const fluid_log_function_t previousPanic = fluid_set_log_function(FLUID_PANIC, keepMessage, &errors);
        fluid_audio_driver_t *driver = nullptr;
        if (fluid_settings_setstr(settings, "audio.driver", name.c_str()) == FLUID_OK)
            driver = new_fluid_audio_driver2(settings, &CMidiDeviceSynth::renderAudio, this);
        else
            errors = "not in this FluidSynth";
        fluid_set_log_function(FLUID_ERR, previousError, nullptr);
        fluid_set_log_function(FLUID_PANIC, previousPanic, nullptr);
        if (driver) {
            *driverName = name;
            return driver;
        }
        *reasons += (reasons->empty() ? "" : "; ") + name + ": " + (errors.empty() ? "fails" : errors);
    }
    // By now reasons holds one entry for each driver tried, such as "pipewire: fails; alsa:
    // fails".
    return nullptr;
}

void CMidiDeviceSynth::load()
{
    // Runs on the loader thread. m_settings stays valid throughout, because close joins this
    // thread before it deletes them.
    fluid_synth_t *synth = new_fluid_synth(m_settings);
    const int drums = CSynthPresets::DRUM_CHANNEL;
    // The SoundFont's presets are chosen on every channel as it loads: the percussion
    // channel, a melodic one of bank 0 meanwhile, reads no kit then.
    if (synth) {
        fluid_synth_set_channel_type(synth, drums, CHANNEL_TYPE_MELODIC);
        fluid_synth_bank_select(synth, drums, 0);
    }
    const int id = synth ? fluid_synth_sfload(synth, m_soundFontFile.c_str(), 1) : FLUID_FAILED;
    if (id != FLUID_FAILED) {
        fluid_synth_set_channel_type(synth, drums, CHANNEL_TYPE_DRUM);
        fluid_synth_bank_select(synth, drums, CSynthPresets::DRUM_BANK);
        fluid_synth_unset_program(synth, drums);
        m_drumsUnset = true;
        // The song's presets are read here, not at the hand-over on the caller's thread.
        holdPresets(synth, id, m_loaderPresets, m_heldPresets);
        m_soundFontId = id;
        m_loadedSynth = synth;
        // The release store comes last and pairs with the acquire load in takeLoadedSynth: whoever
        // sees LOAD_DONE also sees the synthesizer, its font id, the held presets and
        // m_drumsUnset. Nothing may be written here after it.
        m_loadState.store(LOAD_DONE, std::memory_order_release);
        return;
    }
    if (synth)
        delete_fluid_synth(synth);
    m_loadState.store(LOAD_FAILED, std::memory_order_release);
}

bool CMidiDeviceSynth::takeLoadedSynth()
{
    if (m_synth)
        return true;
    const int state = m_loadState.load(std::memory_order_acquire);
    if (state != LOAD_DONE && state != LOAD_FAILED)
        return false;
    // The loader has stored its final state, so this waits only for the thread to end. It runs
    // once per load: success sets m_synth and failure resets the state to LOAD_NONE, and both
    // return earlier next time.
    m_loader.join();
    if (state == LOAD_FAILED) {
        logError("The synthesizer cannot load the SoundFont \"%s\"; it stays silent",
                 m_soundFontFile.c_str());
        m_loadState.store(LOAD_NONE, std::memory_order_relaxed);
        m_pending.clear();
        return false;
    }
    m_synth = m_loadedSynth;
    m_loadedSynth = nullptr;
    // keepPresets was called during the load and could not reach the synthesizer, so the
    // difference is made up here.
    if (m_wantedPresets != m_loaderPresets)
        holdPresets(m_synth, m_soundFontId, m_wantedPresets, m_heldPresets);
    // send needs m_synth, set above. The queue is emptied in order before the audio thread gets
    // the synthesizer, so program changes and controllers already apply to the first audio
    // rendered.
    while (m_pending.length() > 0)
        send(m_pending.pop());
    m_audioSynth.store(m_synth, std::memory_order_release);
    return true;
}

bool CMidiDeviceSynth::waitUntilReady(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Polls once a millisecond. On a timeout the state is still LOAD_RUNNING, and takeLoadedSynth
    // returns false without blocking.
    while (m_loadState.load(std::memory_order_acquire) == LOAD_RUNNING &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return isOpen() && takeLoadedSynth();
}

void CMidiDeviceSynth::close()
{
    if (m_driver) {
        delete_fluid_audio_driver(m_driver); // no more audio callbacks after this
        m_driver = nullptr;
    }
    m_audioSynth.store(nullptr, std::memory_order_release);
    if (m_loader.joinable())
        m_loader.join();
    // Not null only when a load finished and was never handed over; after the hand-over m_synth is
    // the owner, so nothing is deleted twice.
    if (m_loadedSynth)
        delete_fluid_synth(m_loadedSynth);
    m_loadedSynth = nullptr;
    if (m_synth)
        delete_fluid_synth(m_synth);
    m_synth = nullptr;
    // Last of the FluidSynth objects, since both the driver and the synthesizer were created from
    // these settings.
    if (m_settings)
        delete_fluid_settings(m_settings);
    m_settings = nullptr;
    m_soundFontId = -1;
    m_heldPresets.clear();
    m_loadState.store(LOAD_NONE, std::memory_order_relaxed);
    m_pending.clear();
    m_soundFontFile.clear();
    m_audioDriver.clear();
}

void CMidiDeviceSynth::keepPresets(const std::vector<int> &presets)
{
    m_wantedPresets = presets;
    // Sorted and without duplicates, {5, 0, 5} becomes {0, 5}, so the comparison in
    // takeLoadedSynth sees different sets and not a different order.
    std::sort(m_wantedPresets.begin(), m_wantedPresets.end());
    m_wantedPresets.erase(std::unique(m_wantedPresets.begin(), m_wantedPresets.end()), m_wantedPresets.end());
    if (m_synth)
        holdPresets(m_synth, m_soundFontId, m_wantedPresets, m_heldPresets);
}

void CMidiDeviceSynth::holdPresets(fluid_synth_t *synth, int soundFont, const std::vector<int> &wanted,
                                   std::vector<int> &held)
{
    fluid_sfont_t *file = fluid_synth_get_sfont_by_id(synth, soundFont);
    std::vector<int> holding;
    // Each wanted preset adds at most one held preset, the first choice that can be pinned. Preset
    // 1029 (bank 8 * 128 + program 5) is tried as 1029, then as 5, then as 0; a drum kit falls
    // back only to the drum bank's kit 0.
    for (const int preset : wanted) {
        const int bank = CSynthPresets::bankOf(preset);
        const int program = CSynthPresets::programOf(preset);
        // The substitutes FluidSynth itself plays when the SoundFont lacks the preset.
        const int choices[] = {
            preset,
            bank == CSynthPresets::DRUM_BANK ? CSynthPresets::preset(CSynthPresets::DRUM_BANK, 0)
                                             : CSynthPresets::preset(0, program),
            bank == CSynthPresets::DRUM_BANK ? -1 : CSynthPresets::preset(0, 0),
        };
        for (const int choice : choices) {
            if (choice < 0)
                break;
            const int choiceBank = CSynthPresets::bankOf(choice);
            const int choiceProgram = CSynthPresets::programOf(choice);
            // Asked first: FluidSynth logs an error for a preset the file lacks.
            if (file && fluid_sfont_get_preset(file, choiceBank, choiceProgram) &&
                fluid_synth_pin_preset(synth, soundFont, choiceBank, choiceProgram) == FLUID_OK) {
                holding.push_back(choice);
                break;
            }
        }
    }
    std::sort(holding.begin(), holding.end());
    // Two wanted presets may share a substitute; listed once, it is also let go only once.
    holding.erase(std::unique(holding.begin(), holding.end()), holding.end());
    // Looks only at the last element: in sorted order a kept kit comes after the presets of lower
    // banks.
    const bool drums = !holding.empty() && CSynthPresets::bankOf(holding.back()) == CSynthPresets::DRUM_BANK;
    if (!drums && !m_drumsUnset) {
        fluid_synth_unset_program(synth, CSynthPresets::DRUM_CHANNEL);
        m_drumsUnset = true;
    } else if (drums && m_drumsUnset) {
        // A kit is held now, so the channel selects its program at once instead of at the first
        // drum note.
        fluid_synth_program_change(synth, CSynthPresets::DRUM_CHANNEL, m_drumProgram);
        m_drumsUnset = false;
    }
    // Let go of the old ones only now: samples shared with a new preset stay in memory.
    for (const int preset : held)
        if (!std::binary_search(holding.begin(), holding.end(), preset))
            fluid_synth_unpin_preset(synth, soundFont, CSynthPresets::bankOf(preset),
                                     CSynthPresets::programOf(preset));
    held.swap(holding);
}

void CMidiDeviceSynth::playMessage(const CMidiMessage &message)
{
    if (!isOpen())
        return;
    if (takeLoadedSynth()) {
        send(message);
        return;
    }
    if (m_loadState.load(std::memory_order_relaxed) != LOAD_RUNNING)
        return; // the SoundFont did not load
    // When the queue is full the newest message is lost and the queued ones keep their order. The
    // flag limits the log to one line per open.
    if (m_pending.space() > 0) {
        m_pending.push(message);
    } else if (!m_pendingOverflow) {
        logError("%s: too many messages while the SoundFont loads; the rest are dropped", PORT_NAME);
        m_pendingOverflow = true;
    }
}

void CMidiDeviceSynth::send(const CMidiMessage &message)
{
    unsigned char bytes[SYSEX_BUFFER_SIZE];
    const int count = m_encoder.encode(message, bytes);
    // The buffer starts uninitialised, so not even the status byte may be read before the encoder
    // has reported a positive count.
    if (count <= 0)
        return;
    const int channel = bytes[0] & 0x0F;
    switch (bytes[0] & 0xF0) {
    case 0x80:
        fluid_synth_noteoff(m_synth, channel, bytes[1]);
        break;
    case 0x90:
        // Only a sounding note needs a kit; with velocity 0 it is a note off and selects nothing.
        if (channel == CSynthPresets::DRUM_CHANNEL && m_drumsUnset && bytes[2] > 0) {
            // Not kept, so read now: a late first beat rather than none.
            fluid_synth_program_change(m_synth, channel, m_drumProgram);
            m_drumsUnset = false;
        }
        fluid_synth_noteon(m_synth, channel, bytes[1], bytes[2]); // velocity 0 is a note off
        break;
    case 0xA0:
        fluid_synth_key_pressure(m_synth, channel, bytes[1], bytes[2]);
        break;
    case 0xB0:
        fluid_synth_cc(m_synth, channel, bytes[1], bytes[2]);
        break;
    case 0xC0:
        if (channel == CSynthPresets::DRUM_CHANNEL) {
            // Remembered so that the same kit can be selected again after holdPresets has taken
            // the channel's program away.
            m_drumProgram = bytes[1];
            m_drumsUnset = false;
        }
        fluid_synth_program_change(m_synth, channel, bytes[1]);
        break;
    case 0xD0:
        fluid_synth_channel_pressure(m_synth, channel, bytes[1]);
        break;
    case 0xE0:
        // Joins two 7-bit halves, the low one first: bytes 0 and 64 give 64 * 128 = 8192, the
        // centre of the 14-bit range.
        fluid_synth_pitch_bend(m_synth, channel, bytes[1] | bytes[2] << 7);
        break;
    case 0xF0: {
        // FluidSynth takes the message without its 0xF0 and 0xF7.
        int length = count - 1;
        // A six-byte message F0 7E 7F 09 01 F7 gives a length of 5, then 4 without the end byte.
        if (bytes[count - 1] == 0xF7)
            --length;
        if (bytes[0] == 0xF0 && length > 0)
            fluid_synth_sysex(m_synth, reinterpret_cast<const char *>(bytes + 1), length, nullptr, nullptr,
                              nullptr, 0);
        break;
    }
    default:
        break;
    }
}

void CMidiDeviceSynth::render(float *left, float *right, int frames)
{
    // With a driver, the audio thread renders this synthesizer, so the caller gets silence.
    // Otherwise this also completes the hand-over, and therefore belongs on the thread that calls
    // playMessage.
    if (!m_driver && isOpen() && takeLoadedSynth()) {
        fluid_synth_write_float(m_synth, frames, left, 0, 1, right, 0, 1);
        return;
    }
    std::memset(left, 0, sizeof(float) * static_cast<size_t>(frames));
    std::memset(right, 0, sizeof(float) * static_cast<size_t>(frames));
}

int CMidiDeviceSynth::renderAudio(void *device, int frames, int effectCount, float *effects[], int outCount,
                                  float *out[])
{
    // Runs on the driver's thread and reads only this atomic pointer from the device, which is
    // null until the hand-over is complete.
    fluid_synth_t *synth =
        static_cast<CMidiDeviceSynth *>(device)->m_audioSynth.load(std::memory_order_acquire);
    if (!synth || outCount < 2)
        return FLUID_OK; // silence: the driver hands the buffers over zeroed
    if (effectCount == 0) {
        // Reverb and chorus mixed into the dry output.
        float *mixed[4] = {out[0], out[1], out[0], out[1]};
        return fluid_synth_process(synth, frames, 4, mixed, outCount, out);
    }
    return fluid_synth_process(synth, frames, effectCount, effects, outCount, out);
}
