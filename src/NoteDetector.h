// SPDX-License-Identifier: GPL-3.0-or-later
// Hears which piano notes are struck in a stream of mono samples, knowing which notes the
// pianist should play next. It does not transcribe: at each onset (a rise of the spectral
// flux) it weighs the harmonic energy of every expected note and of the notes one and two
// semitones away (so a slip of a finger is heard as the wrong note it is) against the
// noise floor, the notes a semitone away and what sounded before the onset. Notes heard
// end when their partials have died away.
//
// One thread feeds it (the offline tool, or the microphone's analysis thread); every
// buffer is sized at construction, so process() allocates nothing.
#pragma once

#include <vector>

struct kiss_fftr_state;

struct CDetectedNote
{
    long long frame = 0;        // the onset (note on) or the fading (note off), in samples
    long long verdictFrame = 0; // samples processed when the note was decided
    int pitch = 0;
    int velocity = 0; // 1 .. 127 for a note on, 0 for a note off
    bool on = false;
};

class CNoteDetector
{
public:
    enum : int {
        MIN_SAMPLE_RATE = 8000,
        MAX_SAMPLE_RATE = 192000,
        MAX_EXPECTED = 40,
        EVENT_QUEUE_SIZE = 512,
        LOWEST_PITCH = 21,   // A0
        HIGHEST_PITCH = 108, // C8
    };

    // The rate must lie within MIN_SAMPLE_RATE .. MAX_SAMPLE_RATE (isRateSupported).
    explicit CNoteDetector(int sampleRate);
    ~CNoteDetector();
    CNoteDetector(const CNoteDetector &) = delete;
    CNoteDetector &operator=(const CNoteDetector &) = delete;

    static bool isRateSupported(int sampleRate)
    {
        return sampleRate >= MIN_SAMPLE_RATE && sampleRate <= MAX_SAMPLE_RATE;
    }
    int sampleRate() const { return m_rate; }

    // The sounding pitches to listen for (more than MAX_EXPECTED are cut); none: nothing
    // is reported.
    void setExpected(const int *pitches, int count);
    // The level of the room's noise (RMS in dB below full scale, from a calibration):
    // onsets and partials must stand above it. -90 .. 0.
    void setNoiseFloor(float dbfs);
    float noiseFloor() const { return m_noiseFloorDb; }

    void process(const float *samples, int count);
    // The oldest decision not yet taken; false when there is none. A full queue drops
    // the newest decisions (droppedEvents counts them).
    bool takeEvent(CDetectedNote *note);
    int droppedEvents() const { return m_dropped; }
    long long framesProcessed() const { return m_frames; }
    // Samples from an onset to its verdict, beside the onset's own detection delay.
    int verdictDelayFrames() const { return m_postLength; }

    // The pitch's frequency, and the pitch nearest a frequency.
    static double frequencyOf(int pitch);

private:
    struct Candidate
    {
        int pitch;
        double salience; // 0..1: share of the partials standing clearly out
        double energy;   // of the partials, after the onset
        double before;   // of the same partials, before it
        bool struck;
    };

    void hop();
    bool onsetAt(long long *onsetFrame);
    void evaluate(long long onsetFrame);
    void trackActiveNotes();
    void spectrum(long long endFrame, int length, std::vector<float> &magnitude);
    void computeFloor(const std::vector<float> &magnitude);
    double partialPeak(const std::vector<float> &magnitude, double frequency, bool *isPeak,
                       int *peakBin = nullptr) const;
    void measure(Candidate &candidate, const std::vector<float> &after, const std::vector<float> &before);
    void subtract(int pitch, std::vector<float> &residual) const;
    int partialCount(int pitch) const;
    double partialFrequency(int pitch, int k) const;
    double floorAt(double frequency) const;
    void push(const CDetectedNote &note);
    void copyHistory(long long endFrame, int length, float *out) const;

    const int m_rate;
    const int m_hop;         // onset analysis step
    const int m_onsetSize;   // onset FFT
    const int m_pitchSize;   // pitch FFT (zero-padded)
    const int m_postLength;  // samples after an onset that its verdict looks at
    const int m_preLength;   // samples before it, for what was already sounding
    const int m_minGap;      // between two onsets
    const int m_historySize; // power of two
    std::vector<float> m_history;
    long long m_frames = 0;
    int m_sinceHop = 0;

    kiss_fftr_state *m_onsetFft;
    kiss_fftr_state *m_pitchFft;
    std::vector<float> m_onsetWindow, m_pitchWindow;
    std::vector<float> m_timeBuffer;
    std::vector<float> m_fftOut; // interleaved complex
    std::vector<float> m_logSpectrum[3];
    int m_logIndex = 0;
    int m_onsetBins;
    double m_flux[3] = {0, 0, 0};
    double m_energyDb[3] = {-200, -200, -200};
    std::vector<double> m_fluxHistory;
    int m_fluxIndex = 0;
    int m_hops = 0;
    long long m_lastOnset = -1000000000LL;
    long long m_pendingOnset = -1; // waiting for its samples after the onset

    std::vector<float> m_after, m_before, m_residual;
    std::vector<double> m_bandFloor; // per sixth of an octave
    double m_bandBase;               // frequency of band 0
    double m_spectrumPeak = 0.0;
    std::vector<float> m_scratch;

    int m_expected[MAX_EXPECTED];
    int m_expectedCount = 0;
    std::vector<Candidate> m_candidates;
    float m_noiseFloorDb = -75.0f;

    struct Active
    {
        int pitch;
        double peakEnergy;
        long long onset;
    };
    std::vector<Active> m_active;
    int m_hopsSinceTrack = 0;

    std::vector<CDetectedNote> m_events;
    unsigned m_eventHead = 0, m_eventTail = 0;
    int m_dropped = 0;
};
