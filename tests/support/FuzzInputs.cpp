// SPDX-License-Identifier: GPL-3.0-or-later
#include "FuzzInputs.h"

#include "BookConfig.h"
#include "Chord.h"
#include "MusicXmlReader.h"
#include "MusicXmlToSmf.h"
#include "MxlContainer.h"
#include "Notation.h"
#include "ScoreNotation.h"
#include "Settings.h"
#include "SmfFile.h"
#include "Song.h"
#include "SongHistory.h"
#include "SongTestRig.h"
#include "StartupOptions.h"
#include "TrackList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdlib>
#include <vector>

namespace {

// The input as a file; the reader takes files only.
const QString &inputFile(const std::uint8_t *data, std::size_t size)
{
    static QTemporaryDir dir;
    static const QString path = dir.filePath(QStringLiteral("input.mid"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size)) !=
            static_cast<qint64>(size))
        std::abort(); // the temporary folder is gone: nothing can be fuzzed
    return path;
}

void quiet()
{
    startupOptions().debugLevel = 0;
    CSmfFile::setTrackLogLevel(99);
}

} // namespace

void readSmfInput(const std::uint8_t *data, std::size_t size)
{
    quiet();
    static CSmfFile file; // one reader for the whole run, as the song keeps one
    file.load(inputFile(data, size));
    for (int pass = 0; pass < 2; ++pass) {
        long long time = 0;
        for (CMidiMessage m = file.nextMessage(); m.type() != MSG_END_OF_SONG; m = file.nextMessage()) {
            if (m.deltaTime() < 0 || m.channel() < 0 || m.channel() >= MAX_MIDI_CHANNELS)
                std::abort();
            time += m.deltaTime();
        }
        if (time > MAX_SONG_TICKS)
            std::abort();
        file.rewind();
    }
}

void playSongInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 4)
        return;
    quiet();
    const int startBar = data[0] % 12;
    const int mode = data[1] % 3;
    const int hand = HAND_BOTH + (data[1] / 3) % 3;
    const unsigned notes = data[2];
    const int tickMs = 4 + data[3] % 37; // around the view's 12 ms

    // One song for the whole run, as the program keeps one for every song it opens (and a
    // new score area per input would cost more than all the rest).
    static SongTestRig rig;
    // What the song sent for the input before; kept, it grows for the whole run.
    rig.clearSent();
    const QString &path = inputFile(data + 4, size - 4);
    CSong &song = rig.song();
    song.setFastForwardBudget(CSong::FAST_FORWARD_BUDGET_MS); // as the program plays
    song.openSong(path);
    song.trackList()->refresh();
    song.trackList()->selectRow(song.trackList()->defaultRow());
    song.chooseMode(mode);
    song.chooseHand(hand);
    song.setStartBar(startBar);
    song.restartPlaying();
    // Three seconds; the pianist presses and lets go of keys now and then, and the
    // wanted chord when asked to.
    for (int elapsed = 0, step = 0; elapsed < 3000; elapsed += tickMs, ++step) {
        rig.tick(tickMs);
        if (step % 7 == 0) {
            const int note = 36 + static_cast<int>((notes * 7 + step) % 48);
            if ((notes >> (step % 8)) & 1)
                rig.press(note);
            else
                rig.release(note);
        }
        if (notes & 0x80 && step % 11 == 0)
            song.pcKeyEvent('\t', step % 22 == 0);
    }
}

namespace {

// The input split at the first "\n%%\n": a book's kv.cfg before it, a Keyvane.ini after.
const QByteArray SETTINGS_SEPARATOR("\n%%\n");

QString settingsFolder()
{
    static QTemporaryDir dir;
    return dir.path();
}

} // namespace

void loadSettingsInput(const std::uint8_t *data, std::size_t size)
{
    quiet();
    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const qsizetype split = input.indexOf(SETTINGS_SEPARATOR);
    const QByteArray book = split < 0 ? input : input.left(split);
    const QByteArray ini = split < 0 ? QByteArray() : input.mid(split + SETTINGS_SEPARATOR.size());

    // The book: whatever is read gives a document that is written within the bounds and
    // reads back as itself, with nothing more to keep aside.
    CBookConfig config;
    config.readBytes(book);
    const CConfigElement root = config.root();
    if (root.tagName() != QLatin1String("keyvane"))
        std::abort();
    const CConfigElement bookElement = CBookConfig::findOrAddChild(root, "book", QString());
    for (CConfigElement song = bookElement.firstChildElement("song"); !song.isNull();
         song = song.nextSiblingElement("song")) {
        const CConfigElement same = CBookConfig::findOrAddChild(bookElement, "song", song.attribute("name"));
        CSongHistory::read(same);
        CBookConfig::findOrAddChild(same, "hand", "both");
    }
    const QByteArray written = config.toBytes();
    if (written.size() > MAX_BOOK_CONFIG_BYTES)
        std::abort();
    CBookConfig again;
    again.readBytes(written);
    if (again.keepsOldFile() || again.toBytes() != written)
        std::abort();

    // The settings file: read by the store, which keeps it aside if it must; what the
    // store then writes is understood, so the next store keeps nothing aside.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsFolder());
    const QString file = settingsFolder() + "/Keyvane/Keyvane.ini";
    QDir().mkpath(settingsFolder() + "/Keyvane");
    QFile::remove(file + ".bak");
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(ini) != ini.size())
            std::abort();
    }
    {
        CSettings store(nullptr);
        for (const CKnownSettingsKey &key : knownSettingsKeys())
            store.value(QString::fromLatin1(key.name), key.defaultValue);
        int low = 0;
        int high = 0;
        store.keyboardRange(&low, &high);
        if (store.midiLatency() < 0 || low > high)
            std::abort();
        store.setNoteNames(!store.noteNamesShown()); // the file is written
    }
    QFile::remove(file + ".bak");
    {
        CSettings store(nullptr);
    }
    if (QFileInfo::exists(file + ".bak"))
        std::abort();
}

void readMusicXmlInput(const std::uint8_t *data, std::size_t size)
{
    quiet();
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    QByteArray xml = bytes;
    QString error;
    if (MxlContainer::looksLikeZip(bytes) && !MxlContainer::rootFile(bytes, xml, error))
        return;
    CMxlScore score;
    if (!CMusicXmlReader::readXml(xml, "fuzz.musicxml", score, error, {}))
        return;
    QByteArray smf;
    if (!MusicXmlToSmf::write(score, smf, error))
        return;
    CSmfFile::setTrackLogLevel(99);
    CSmfFile reader;
    reader.loadBytes(smf, "fuzz.mid");
    // The score's staves built from it, and the slots of the first part's drawn as the
    // score draws them, its staves as the hands.
    static CScoreNotation notation;
    static std::vector<CMidiMessage> messages;
    notation.clear();
    messages.clear();
    for (int i = 0; i < 4 * MAX_TRACK_MESSAGES * MAX_SMF_TRACKS; i++) {
        const CMidiMessage message = reader.nextMessage();
        messages.push_back(message);
        notation.addMessage(message);
        if (message.type() == MSG_END_OF_SONG)
            break;
    }
    notation.setWritten(&score);
    notation.finish(CSmfFile::ppqn());
    const MusicXmlToSmf::ChannelPlan plan = MusicXmlToSmf::planChannels(score);
    if (plan.channels.empty() || plan.channels[0].empty())
        return;
    const std::vector<int> &channels = plan.channels[0];
    pianistPart().setHandChannels(channels.size() >= 2 ? channels[1] : -1, channels[0]);
    static CNotationBuilder builder;
    builder.reset();
    builder.setChannel(channels.back());
    builder.setNotation(&notation);
    size_t fed = 0;
    for (int i = 0; i < 4 * MAX_TRACK_MESSAGES * MAX_SMF_TRACKS; i++) {
        while (fed < messages.size() && builder.midiEventSpace() > 2)
            builder.midiEventInsert(messages[fed++]);
        const CSlot slot = builder.nextSlot();
        if (slot.length() == 0 && fed < messages.size())
            continue;
        if (slot.length() == 0 || slot.getSymbolType(0) == SYMBOL_END_OF_SONG)
            break;
        for (int v = 0; v < slot.valueCount(); ++v)
            if (slot.valueAt(v).stave < 0 || slot.valueAt(v).stave > 1)
                std::abort();
    }
    pianistPart().setHandChannels(-1, -1);
    builder.setNotation(nullptr);
    notation.clear();
}
