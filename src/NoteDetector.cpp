// SPDX-License-Identifier: GPL-3.0-or-later
#include "NoteDetector.h"

#include "KvAssert.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>

namespace {

// Listens to a stream of samples and reports struck piano notes as on and off events. process()
// keeps recent sound in a ring buffer; hop() runs a short FFT every few milliseconds and seeks a
// jump in spectral flux, and evaluate() then compares longer spectra from after and before that
// onset to pick the struck pitches near those given to setExpected(). trackActiveNotes() ends
// notes that have faded or lasted too long, and events queue until takeEvent() fetches them. Both
// FFTs share m_timeBuffer and m_fftOut, so each result must be read out before the next transform.
const double PI = 3.14159265358979323846;

// Rounds by ratio, doubling while value exceeds 1.5 times the size: 1022 gives 1024 because 512 *
// 1.5 = 768 is less, but 700 stays at 512.
int powerOfTwoNear(double value)
{
    int size = 64;
    while (size * 1.5 < value)
        size *= 2;
    return size;
}

// The result must not fall below value, since the ring buffer and the zero-padded transform have
// to hold the whole stretch: 19200 gives 32768.
int powerOfTwoAtLeast(double value)
{
    int size = 64;
    while (size < value)
        size *= 2;
    return size;
}

// Tuning of the decisions; the test bed and its benchmark measure them.
const double HOP_SECONDS = 0.005;
const double ONSET_WINDOW_SECONDS = 0.0213;
const double POST_SECONDS = 0.1;          // heard after an onset before its verdict
const double PRE_SECONDS = 0.06;          // what sounded before it
const double PRE_GAP_SECONDS = 0.012;     // the onset's own blur, left out of "before"
const double MIN_GAP_SECONDS = 0.06;      // two onsets closer than this are one
const double HIGHEST_PARTIAL_HZ = 7000.0; // a piano's partials above this are weak
const int MAX_PARTIALS = 12;
const double TOLERANCE_CENTS = 20.0; // a partial's place, beside the string's stiffness
const double PEAK_MARGIN_DB = 6.0;   // a partial stands out from the floor from here ...
const double PEAK_FULL_DB = 14.0;    // ... and counts fully from here
const double MIN_SALIENCE = 0.55;    // share of the partials that must stand out
const double MIN_RISE = 1.25;        // energy after the onset to energy before it
const double MIN_SHARE = 1e-3;       // of the strongest note's energy
const int MAX_STRUCK = 10;
const double DYNAMIC_RANGE = 0.0056; // 45 dB: partials further below the strongest are not heard
const double FLUX_FACTOR = 1.6;      // an onset's flux over the recent mean
// Keeps the threshold up after silence, when the recent mean is near zero: with 170 bins the flux
// must exceed 5.1.
const double FLUX_MIN_PER_BIN = 0.03;
const int FLUX_HISTORY = 20;
const double OFF_DROP_DB = 20.0; // a note ends this far below its strongest
const double MAX_HOLD_SECONDS = 2.5;
const int TRACK_EVERY_HOPS = 4;
const double FLOOR_BANDS_PER_OCTAVE = 6.0;
const double FLOOR_BASE_HZ = 25.0;
const double FLOOR_PERCENTILE = 0.3;
const int FLOOR_MIN_LOBES = 10; // the floor's band spans at least this many main lobes

double toDb(double power)
{
    // The clamp keeps the logarithm finite for digital silence, which reads -300 dB.
    return 10.0 * std::log10(power > 1e-30 ? power : 1e-30);
}

// The stiffness of a piano string, which lifts its higher partials: least in the middle
// of the bass, most in the treble.
double inharmonicity(int pitch)
{
    struct Point
    {
        int pitch;
        double b;
    };
    static const Point POINTS[] = {{21, 2.5e-4}, {45, 1.0e-4}, {60, 3.0e-4}, {84, 1.5e-3}, {108, 1.0e-2}};
    if (pitch <= POINTS[0].pitch)
        return POINTS[0].b;
    for (size_t i = 1; i < sizeof POINTS / sizeof POINTS[0]; ++i) {
        if (pitch <= POINTS[i].pitch) {
            const double t = double(pitch - POINTS[i - 1].pitch) / (POINTS[i].pitch - POINTS[i - 1].pitch);
            // Interpolates the logarithms because the values span two decades: pitch 72, midway
            // between 60 and 84, gets the geometric mean 6.7e-4.
            return std::exp(std::log(POINTS[i - 1].b) * (1 - t) + std::log(POINTS[i].b) * t);
        }
    }
    return POINTS[4].b;
}

} // namespace

double CNoteDetector::frequencyOf(int pitch)
{
    return 440.0 * std::pow(2.0, (pitch - 69) / 12.0);
}

// At 48000 Hz this gives a hop of 240 frames, an onset FFT of 1024, a pitch FFT of 32768 and a
// history of 16384. evaluate() looks back over the post, gap and pre stretches, 8256 frames here,
// so lengthening one of them must lengthen the history too. m_historySize has to be declared
// before m_history, as members are initialised in declaration order.
CNoteDetector::CNoteDetector(int sampleRate)
    : m_rate(sampleRate), m_hop(std::max(1, int(std::lround(sampleRate * HOP_SECONDS)))),
      m_onsetSize(powerOfTwoNear(sampleRate * ONSET_WINDOW_SECONDS)),
      m_pitchSize(powerOfTwoAtLeast(4.0 * sampleRate * POST_SECONDS)),
      m_postLength(int(sampleRate * POST_SECONDS)), m_preLength(int(sampleRate * PRE_SECONDS)),
      m_minGap(int(sampleRate * MIN_GAP_SECONDS)),
      m_historySize(powerOfTwoAtLeast(sampleRate * (POST_SECONDS + PRE_SECONDS + PRE_GAP_SECONDS + 0.1))),
      m_history(m_historySize, 0.0f)
{
    KV_ASSERT(isRateSupported(sampleRate));
    m_onsetFft = kiss_fftr_alloc(m_onsetSize, 0, nullptr, nullptr);
    m_pitchFft = kiss_fftr_alloc(m_pitchSize, 0, nullptr, nullptr);
    KV_ASSERT(m_onsetFft && m_pitchFft);
    m_timeBuffer.assign(m_pitchSize, 0.0f);
    // Real and imaginary parts alternate. The buffer is handed to kiss_fftr as kiss_fft_cpx, which
    // fits only while that library's scalar is float.
    m_fftOut.assign(2 * (m_pitchSize / 2 + 1), 0.0f);
    m_onsetWindow.resize(m_onsetSize);
    for (int i = 0; i < m_onsetSize; ++i)
        m_onsetWindow[i] = float(0.5 - 0.5 * std::cos(2 * PI * i / m_onsetSize));
    // Flux is summed up to 8000 Hz or half the rate, whichever is lower: 170 bins at 48000 Hz.
    m_onsetBins = std::min(m_onsetSize / 2, int(8000.0 * m_onsetSize / m_rate));
    for (auto &spectrum : m_logSpectrum)
        spectrum.assign(m_onsetSize / 2 + 1, 0.0f);
    m_fluxHistory.assign(FLUX_HISTORY, 0.0);
    m_after.assign(m_pitchSize / 2 + 1, 0.0f);
    m_residual.assign(m_pitchSize / 2 + 1, 0.0f);
    m_before.assign(m_pitchSize / 2 + 1, 0.0f);
    m_bandBase = FLOOR_BASE_HZ;
    const int bands = int(std::ceil(FLOOR_BANDS_PER_OCTAVE * std::log2(0.5 * m_rate / m_bandBase))) + 1;
    m_bandFloor.assign(bands, 0.0);
    m_scratch.reserve(m_pitchSize / 2 + 1);
    // Five pitches for each expected one, the most evaluate() can add, so the vector need not grow
    // during processing.
    m_candidates.reserve(5 * MAX_EXPECTED);
    // evaluate() removes a pitch's old entry before adding a new one, so there is at most one
    // entry per pitch.
    m_active.reserve(HIGHEST_PITCH + 1);
    m_events.resize(EVENT_QUEUE_SIZE);
}

CNoteDetector::~CNoteDetector()
{
    kiss_fftr_free(m_onsetFft);
    kiss_fftr_free(m_pitchFft);
}

// Entries past MAX_EXPECTED are dropped. Range and duplicates are dealt with in evaluate(), which
// reads the list at verdict time, so a change also affects an onset still pending.
void CNoteDetector::setExpected(const int *pitches, int count)
{
    m_expectedCount = 0;
    for (int i = 0; i < count && m_expectedCount < MAX_EXPECTED; ++i)
        m_expected[m_expectedCount++] = pitches[i];
}

void CNoteDetector::setNoiseFloor(float dbfs)
{
    m_noiseFloorDb = std::max(-90.0f, std::min(0.0f, dbfs));
}

void CNoteDetector::process(const float *samples, int count)
{
    for (int i = 0; i < count; ++i) {
        float sample = samples[i];
        // One NaN would spread to every bin of each spectrum whose window holds it.
        if (!std::isfinite(sample))
            sample = 0.0f;
        // The mask replaces a modulo and works because m_historySize is a power of two.
        m_history[m_frames & (m_historySize - 1)] = sample;
        ++m_frames;
        // The verdict waits until the full post-onset stretch is in the history. This runs before
        // hop(), so an onset that is due gets its full window before a new one can cut it short.
        if (m_pendingOnset >= 0 && m_frames >= m_pendingOnset + m_postLength) {
            const long long onset = m_pendingOnset;
            m_pendingOnset = -1;
            evaluate(onset);
        }
        if (++m_sinceHop >= m_hop) {
            m_sinceHop = 0;
            hop();
        }
    }
}

bool CNoteDetector::takeEvent(CDetectedNote *note)
{
    if (m_eventTail == m_eventHead)
        return false;
    *note = m_events[m_eventTail % EVENT_QUEUE_SIZE];
    ++m_eventTail;
    return true;
}

void CNoteDetector::push(const CDetectedNote &note)
{
    // When the queue is full the new event is lost and counted; those already waiting stay. Head
    // and tail count on without being reduced, so their difference is the number waiting.
    if (m_eventHead - m_eventTail >= unsigned(EVENT_QUEUE_SIZE)) {
        ++m_dropped;
        return;
    }
    m_events[m_eventHead % EVENT_QUEUE_SIZE] = note;
    ++m_eventHead;
}

// Frames from before the start, not yet received or already overwritten come out as zero, so
// callers may ask for any stretch.
void CNoteDetector::copyHistory(long long endFrame, int length, float *out) const
{
    const long long start = endFrame - length;
    for (int i = 0; i < length; ++i) {
        const long long frame = start + i;
        const bool kept = frame >= 0 && frame < m_frames && frame >= m_frames - m_historySize;
        out[i] = kept ? m_history[frame & (m_historySize - 1)] : 0.0f;
    }
}

void CNoteDetector::hop()
{
    ++m_hops;
    copyHistory(m_frames, m_onsetSize, m_timeBuffer.data());
    for (int i = 0; i < m_onsetSize; ++i)
        m_timeBuffer[i] *= m_onsetWindow[i];
    kiss_fftr(m_onsetFft, m_timeBuffer.data(), reinterpret_cast<kiss_fft_cpx *>(m_fftOut.data()));

    // Magnitudes compressed against the room's noise: what stays below it adds no flux.
    const double scale = 4.0 / m_onsetSize; // a full-scale sine reads 1 under the Hann window
    // White noise spreads over the bins, so one bin reads sqrt(3 / size) of its level, about -25
    // dB for 1024 points. The reference sits 10 dB above that.
    const double floorLinear = std::pow(10.0, (m_noiseFloorDb + 10.0) / 20.0) * std::sqrt(3.0 / m_onsetSize);
    std::vector<float> &now = m_logSpectrum[m_logIndex];
    // In a ring of three, the slot after the current one is the oldest. It is overwritten on the
    // next hop.
    const std::vector<float> &older = m_logSpectrum[(m_logIndex + 1) % 3]; // two hops ago
    double flux = 0.0;
    double power = 0.0;
    for (int b = 1; b <= m_onsetBins; ++b) {
        const double re = m_fftOut[2 * b], im = m_fftOut[2 * b + 1];
        const double magnitude = std::sqrt(re * re + im * im) * scale;
        power += magnitude * magnitude;
        // Levels far below the reference give nearly 0, one equal to it 0.3 and one ten times it
        // 1.04, so loud bins do not swamp the sum.
        now[b] = float(std::log10(1.0 + magnitude / floorLinear));
        const double rise = now[b] - older[b];
        if (rise > 0)
            flux += rise;
    }
    m_logIndex = (m_logIndex + 1) % 3;

    m_flux[0] = m_flux[1];
    m_flux[1] = m_flux[2];
    m_flux[2] = flux;
    m_energyDb[0] = m_energyDb[1];
    m_energyDb[1] = m_energyDb[2];
    m_energyDb[2] = toDb(power);

    long long onset = 0;
    // onsetAt() judges the previous hop's flux, so the history it averages includes that peak but
    // not yet the current value.
    const bool found = onsetAt(&onset);
    m_fluxHistory[m_fluxIndex] = flux;
    m_fluxIndex = (m_fluxIndex + 1) % FLUX_HISTORY;
    if (found) {
        // Possible because onsets may be 60 ms apart while a verdict waits 100 ms. evaluate() then
        // uses the shorter stretch heard so far.
        if (m_pendingOnset >= 0)
            evaluate(m_pendingOnset); // cut short by the next onset
        m_pendingOnset = onset;
        m_lastOnset = onset;
    }

    if (++m_hopsSinceTrack >= TRACK_EVERY_HOPS) {
        m_hopsSinceTrack = 0;
        // While a verdict is pending the active list is left alone, so evaluate() can end a
        // restruck note exactly at its new onset. A skipped check waits for the next full
        // interval.
        if (!m_active.empty() && m_pendingOnset < 0)
            trackActiveNotes();
    }
}

bool CNoteDetector::onsetAt(long long *onsetFrame)
{
    // The first two hops are compared with the initial all-zero spectra and show a false rise. The
    // third is the first that may count as a peak, and it is judged on the fourth.
    if (m_hops < 4)
        return false;
    double mean = 0.0;
    for (double value : m_fluxHistory)
        mean += value;
    mean /= FLUX_HISTORY;
    const double peak = m_flux[1];
    const double threshold = std::max(mean * FLUX_FACTOR, FLUX_MIN_PER_BIN * m_onsetBins);
    // Strict on the left and not on the right, so a plateau of two equal values fires once, at its
    // first hop.
    if (!(peak > m_flux[0] && peak >= m_flux[2] && peak > threshold))
        return false;
    // The attack lies in the newer half of the window that peaked, a hop ago.
    const long long frame = m_frames - m_hop - m_onsetSize / 2;
    // Measured from the last accepted onset, whether or not evaluate() found a note there.
    if (frame - m_lastOnset < m_minGap)
        return false;
    *onsetFrame = frame;
    return true;
}

// Hann-windows the stretch ending at endFrame and pads it with zeros to the pitch FFT size, which
// gives finely spaced bins but no sharper peaks. magnitude must already hold m_pitchSize / 2 + 1
// values.
void CNoteDetector::spectrum(long long endFrame, int length, std::vector<float> &magnitude)
{
    length = std::max(16, std::min(length, m_pitchSize));
    copyHistory(endFrame, length, m_timeBuffer.data());
    double windowSum = 0.0;
    for (int i = 0; i < length; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2 * PI * (i + 0.5) / length);
        m_timeBuffer[i] = float(m_timeBuffer[i] * w);
        windowSum += w;
    }
    std::fill(m_timeBuffer.begin() + length, m_timeBuffer.end(), 0.0f);
    kiss_fftr(m_pitchFft, m_timeBuffer.data(), reinterpret_cast<kiss_fft_cpx *>(m_fftOut.data()));
    // Dividing by the window's sum makes a sine read its own amplitude whatever the length, so the
    // longer "after" and shorter "before" spectra can be compared.
    const double scale = 2.0 / windowSum;
    for (int b = 0; b <= m_pitchSize / 2; ++b) {
        const double re = m_fftOut[2 * b], im = m_fftOut[2 * b + 1];
        magnitude[b] = float(std::sqrt(re * re + im * im) * scale);
    }
}

void CNoteDetector::computeFloor(const std::vector<float> &magnitude)
{
    const double binHz = double(m_rate) / m_pitchSize;
    m_spectrumPeak = 0.0;
    for (float value : magnitude)
        m_spectrumPeak = std::max(m_spectrumPeak, double(value));
    // 136 bins at 48000 Hz, about 200 Hz, so that a bass band is not filled by one partial.
    const int minBins = FLOOR_MIN_LOBES * 2 * m_pitchSize / m_postLength;
    for (size_t band = 0; band < m_bandFloor.size(); ++band) {
        const double low = m_bandBase * std::pow(2.0, band / FLOOR_BANDS_PER_OCTAVE);
        const double high = m_bandBase * std::pow(2.0, (band + 1) / FLOOR_BANDS_PER_OCTAVE);
        // Wide enough in the bass to hold more than the partial itself.
        const int centre = int(0.5 * (low + high) / binHz);
        const int first = std::max(1, std::min(int(low / binHz), centre - minBins / 2));
        const int last = std::min(m_pitchSize / 2, std::max(int(high / binHz) + 1, centre + minBins / 2));
        m_scratch.clear();
        for (int b = first; b <= last; ++b)
            m_scratch.push_back(magnitude[b]);
        // Happens where a band lies above half the rate: at 48000 Hz the top one starts at 25600
        // Hz. It takes over the floor of the band below.
        if (m_scratch.empty()) {
            m_bandFloor[band] = band > 0 ? m_bandFloor[band - 1] : 1e-9;
            continue;
        }
        // A low percentile follows the level between the partials, which a few tall peaks in the
        // band hardly move.
        const size_t nth = size_t(FLOOR_PERCENTILE * (m_scratch.size() - 1));
        std::nth_element(m_scratch.begin(), m_scratch.begin() + long(nth), m_scratch.end());
        m_bandFloor[band] = std::max(double(m_scratch[nth]), 1e-9);
    }
}

// Needs computeFloor() to have run on the current spectrum, and a frequency above zero.
double CNoteDetector::floorAt(double frequency) const
{
    int band = int(FLOOR_BANDS_PER_OCTAVE * std::log2(frequency / m_bandBase));
    band = std::max(0, std::min(int(m_bandFloor.size()) - 1, band));
    // The calibrated room noise, as it reads in one bin of the pitch spectrum.
    const double room = std::pow(10.0, m_noiseFloorDb / 20.0) * std::sqrt(3.0 / m_postLength);
    // The highest of three limits applies: the band's own level, the room's noise and 45 dB below
    // the loudest bin. All are positive, so measure() can divide by the result.
    return std::max(std::max(m_bandFloor[band], room), m_spectrumPeak * DYNAMIC_RANGE);
}

// Partials rise with k, so counting stops at the first one over the limit. Pitch 108 has one, as
// its second lies near 8500 Hz; pitch 60 reaches the full twelve.
int CNoteDetector::partialCount(int pitch) const
{
    const double highest = std::min(HIGHEST_PARTIAL_HZ, 0.45 * m_rate);
    int count = 0;
    while (count < MAX_PARTIALS && partialFrequency(pitch, count + 1) < highest)
        ++count;
    return count;
}

double CNoteDetector::partialFrequency(int pitch, int k) const
{
    // Stiffness matters high up: the twelfth partial of pitch 69 comes out about 66 cents sharp,
    // well outside the 20 cent search range.
    return k * frequencyOf(pitch) * std::sqrt(1.0 + inharmonicity(pitch) * k * k);
}

double CNoteDetector::partialPeak(const std::vector<float> &magnitude, double frequency, bool *isPeak,
                                  int *peakBin) const
{
    const double bin = frequency * m_pitchSize / m_rate;
    const double ratio = std::pow(2.0, TOLERANCE_CENTS / 1200.0);
    // In the bass 20 cents is less than a bin, so at least four bins are searched. At 440 Hz and
    // 48000 Hz the range is bins 296 to 304.
    int low = std::min(int(std::floor(bin / ratio)), int(bin) - 1);
    int high = std::max(int(std::ceil(bin * ratio)), int(bin) + 2);
    low = std::max(1, low);
    // Leaving out the first and last bins keeps best - 1 and best + 1 inside the array. The
    // frequency must lie below half the rate, which partialCount() ensures.
    high = std::min(m_pitchSize / 2 - 1, high);
    int best = low;
    for (int b = low; b <= high; ++b)
        if (magnitude[b] > magnitude[best])
            best = b;
    if (peakBin)
        *peakBin = best;
    // A maximum at the edge of the range is usually the slope of a louder neighbour, so it does
    // not count as a peak.
    if (isPeak)
        *isPeak = best > low && best < high && magnitude[best] >= magnitude[best - 1] &&
                  magnitude[best] >= magnitude[best + 1];
    return magnitude[best];
}

void CNoteDetector::measure(Candidate &candidate, const std::vector<float> &after,
                            const std::vector<float> &before)
{
    const int partials = partialCount(candidate.pitch);
    double salience = 0.0, energy = 0.0, earlier = 0.0;
    for (int k = 1; k <= partials; ++k) {
        const double frequency = partialFrequency(candidate.pitch, k);
        bool isPeak = false;
        const double amplitude = partialPeak(after, frequency, &isPeak);
        const double previous = partialPeak(before, frequency, nullptr);
        // Earlier sound counts in full, peak or not, while energy after the onset needs a real
        // peak. This makes a note that merely rings on harder to mistake for a new one.
        earlier += previous * previous;
        if (!isPeak)
            continue;
        energy += amplitude * amplitude;
        const double margin = toDb(amplitude * amplitude / (floorAt(frequency) * floorAt(frequency)));
        // Rises from 0 at 6 dB over the floor to 1 at 14 dB, so 10 dB counts as half a partial.
        salience += std::max(0.0, std::min(1.0, (margin - PEAK_MARGIN_DB) / (PEAK_FULL_DB - PEAK_MARGIN_DB)));
    }
    // Divided by all partials, so a missing one lowers the share. Of twelve, the sum must reach
    // 6.6 to pass MIN_SALIENCE.
    candidate.salience = partials > 0 ? salience / partials : 0.0;
    candidate.energy = energy;
    candidate.before = earlier;
}

// Takes an accepted note's share out of the residual spectrum. Where its partial holds
// more than its neighbours suggest (a smooth spectral envelope), the rest is left for
// a note whose partials coincide with it, as an octave's do.
void CNoteDetector::subtract(int pitch, std::vector<float> &residual) const
{
    const int partials = partialCount(pitch);
    double amplitude[MAX_PARTIALS + 2] = {};
    int peakBin[MAX_PARTIALS + 2] = {};
    // All amplitudes are read before any bin is scaled, because in the low bass neighbouring lobes
    // overlap and an earlier cut would alter later readings.
    for (int k = 1; k <= partials; ++k)
        amplitude[k] = partialPeak(residual, partialFrequency(pitch, k), nullptr, &peakBin[k]);
    // The half width of a partial's main lobe in bins, 14 at 48000 Hz, so the whole peak is scaled
    // and not just its tip.
    const int lobe = 2 * m_pitchSize / m_postLength + 1;
    for (int k = 1; k <= partials; ++k) {
        double expected = amplitude[k];
        if (k > 1 && k < partials)
            expected = 0.5 * (amplitude[k - 1] + amplitude[k + 1]);
        else if (partials > 1)
            expected = amplitude[k == 1 ? 2 : k - 1];
        // With partials of 1.0, 0.8 and 0.2 the middle one is expected at 0.6, so a quarter of it
        // stays for another note. The cap stops a weak partial from giving a negative factor.
        expected = std::min(expected, amplitude[k]);
        const float keep = amplitude[k] > 0 ? float((amplitude[k] - expected) / amplitude[k]) : 0.0f;
        const int first = std::max(0, peakBin[k] - lobe), last = std::min(m_pitchSize / 2, peakBin[k] + lobe);
        for (int b = first; b <= last; ++b)
            residual[b] *= keep;
    }
}

// Decides which notes were struck at an onset and queues their events. With nothing expected it
// leaves at once and reports nothing.
void CNoteDetector::evaluate(long long onsetFrame)
{
    m_candidates.clear();
    for (int i = 0; i < m_expectedCount; ++i) {
        // Two semitones either way are tested too, so a near miss is reported at its own pitch.
        // Expecting 60 and 62 gives the seven candidates 58 to 64.
        for (int offset = -2; offset <= 2; ++offset) {
            const int pitch = m_expected[i] + offset;
            if (pitch < LOWEST_PITCH || pitch > HIGHEST_PITCH)
                continue;
            bool known = false;
            for (const Candidate &candidate : m_candidates)
                known = known || candidate.pitch == pitch;
            if (!known)
                m_candidates.push_back(Candidate{pitch, 0.0, 0.0, 0.0, false});
        }
    }
    if (m_candidates.empty())
        return;
    // Ascending order makes the lower pitch win equal scores and sends the events out from the
    // lowest note up.
    std::sort(m_candidates.begin(), m_candidates.end(),
              [](const Candidate &a, const Candidate &b) { return a.pitch < b.pitch; });

    const int length = int(std::min<long long>(m_postLength, m_frames - onsetFrame));
    spectrum(onsetFrame + length, length, m_after);
    const long long beforeEnd = onsetFrame - static_cast<long long>(m_rate * PRE_GAP_SECONDS);
    spectrum(beforeEnd, m_preLength, m_before);
    // The floor comes from the full spectrum and stays fixed through the rounds. Taking it from
    // the residual would lower it as notes are removed and let remnants pass.
    computeFloor(m_after);

    // The strongest clear note first; what it explains is taken away before the next.
    m_residual = m_after;
    double strongest = 0.0;
    for (int round = 0; round < MAX_STRUCK; ++round) {
        Candidate *best = nullptr;
        double bestScore = 0.0;
        for (Candidate &candidate : m_candidates) {
            if (candidate.struck)
                continue;
            // Measured anew each round, because the last accepted note may have taken partials
            // this one shares. Struck notes are skipped and keep the energy they were accepted
            // with.
            measure(candidate, m_residual, m_before);
            // A note must show enough partials, have grown by a quarter since before the onset and
            // lie within 30 dB of the strongest accepted one.
            const bool clear = candidate.salience >= MIN_SALIENCE && candidate.energy > 0 &&
                               candidate.energy > MIN_RISE * candidate.before &&
                               candidate.energy > strongest * MIN_SHARE;
            const double score = candidate.salience * std::sqrt(candidate.energy);
            if (clear && score > bestScore) {
                best = &candidate;
                bestScore = score;
            }
        }
        if (!best)
            break;
        best->struck = true;
        strongest = std::max(strongest, best->energy);
        subtract(best->pitch, m_residual);
    }
    for (const Candidate &candidate : m_candidates) {
        if (!candidate.struck)
            continue;
        // A pitch still sounding has been struck again, so its off is queued before the new on, at
        // the same frame.
        for (size_t a = 0; a < m_active.size(); ++a) {
            if (m_active[a].pitch != candidate.pitch)
                continue;
            CDetectedNote off;
            off.frame = onsetFrame;
            off.verdictFrame = m_frames;
            off.pitch = candidate.pitch;
            push(off);
            m_active.erase(m_active.begin() + long(a));
            break;
        }
        CDetectedNote on;
        on.frame = onsetFrame;
        on.verdictFrame = m_frames;
        on.pitch = candidate.pitch;
        on.on = true;
        const double levelDb = toDb(candidate.energy);
        // Maps 60 dB onto the velocity range: an energy of 0 dB gives 127, -20 dB gives 85, and
        // -60 dB or less gives 1.
        on.velocity = std::max(1, std::min(127, int(std::lround(127.0 * (1.0 + levelDb / 60.0)))));
        push(on);
        // The energy at the verdict is the level that the note's later decay is measured against.
        m_active.push_back(Active{candidate.pitch, candidate.energy, onsetFrame});
    }
}

void CNoteDetector::trackActiveNotes()
{
    spectrum(m_frames, m_postLength, m_after);
    // In energy terms 20 dB is a factor of 0.01.
    const double drop = std::pow(10.0, -OFF_DROP_DB / 10.0);
    const long long longest = static_cast<long long>(MAX_HOLD_SECONDS * m_rate);
    for (size_t a = 0; a < m_active.size();) {
        const Active &active = m_active[a];
        const int partials = partialCount(active.pitch);
        double energy = 0.0;
        for (int k = 1; k <= partials; ++k) {
            const double amplitude = partialPeak(m_after, partialFrequency(active.pitch, k), nullptr);
            energy += amplitude * amplitude;
        }
        // The time limit also ends a note whose partials are kept alive by other notes at the same
        // frequencies.
        if (energy >= active.peakEnergy * drop && m_frames - active.onset < longest) {
            ++a;
            continue;
        }
        CDetectedNote off;
        // The spectrum covers the last 100 ms, so the end is dated to the middle of that window.
        off.frame = m_frames - m_postLength / 2;
        off.verdictFrame = m_frames;
        off.pitch = active.pitch;
        push(off);
        // The next entry moves into this index, so a is not advanced. The reference active is no
        // longer valid for this note from here on.
        m_active.erase(m_active.begin() + long(a));
    }
}
