// SPDX-License-Identifier: GPL-3.0-or-later
#include "Settings.h"

#include "Chord.h"
#include "DemoSongbook.h"
#include "Log.h"
#include "Song.h"
#include "SongSource.h"
#include "SpeedUp.h"

#include <QDir>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QFile>
#include <QFileInfo>
#include <QMetaMethod>
#include <QStandardPaths>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

const QString BOOK_TAG = QStringLiteral("book");
const QString SONG_TAG = QStringLiteral("song");
const QString HAND_TAG = QStringLiteral("hand");
const QString NAME_ATTRIBUTE = QStringLiteral("name");
const QString LAST_SONG_ATTRIBUTE = QStringLiteral("lastsong");
const QString HAND_ATTRIBUTE = QStringLiteral("hand");
const QString SPEED_ATTRIBUTE = QStringLiteral("speed");
const int DEFAULT_SPEED = 100;

int handCode(const QString &name)
{
    if (name == QLatin1String("left"))
        return HAND_LEFT;
    if (name == QLatin1String("right"))
        return HAND_RIGHT;
    return HAND_BOTH;
}

// The limits of the stored numbers: what the dialogs offer and the readers accept.
struct CKeyRange
{
    const char *name;
    int lowest;
    int highest;
};
const CKeyRange KEY_RANGES[] = {
    {KEY_MIDI_LATENCY.name, 0, MAX_MIDI_LATENCY_MS},
    {KEY_RIGHT_SOUND.name, 0, 128},
    {KEY_RIGHT_SOUND_PREVIOUS.name, 0, 128},
    {KEY_WRONG_SOUND.name, 0, 128},
    {KEY_LOWEST_NOTE.name, 0, 127},
    {KEY_HIGHEST_NOTE.name, 0, 127},
    {KEY_STOP_POINT_MODE.name, 0, 2},
    {KEY_METRONOME_VOLUME.name, 0, 127},
    {KEY_SPEED_UP_REPETITIONS.name, 1, CSpeedUp::MAX_REPETITIONS},
};

bool hasControlCharacter(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 && c != '\t'; });
}

// The first line of an INI file that is neither blank, a comment, a group nor a
// key=value pair, or that holds bytes no text has (control characters, broken UTF-8);
// 0 when every line is sound.
int firstDamagedLine(const QByteArray &text)
{
    const QList<QByteArray> lines = text.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString decoded = decoder(line);
        if (decoder.hasError() || hasControlCharacter(decoded))
            return i + 1;
        const QString trimmed = decoded.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(';'))
            continue;
        if (trimmed.startsWith('[') ? !trimmed.endsWith(']') : !trimmed.contains('='))
            return i + 1;
    }
    return 0;
}

// value as its key's readers take it, within the key's range; false when that differs
// from what is stored.
bool understood(const CKnownSettingsKey &key, const QVariant &stored, QVariant *taken)
{
    const int type = key.defaultValue.typeId();
    if (type == QMetaType::Int) {
        bool isNumber = false;
        int number = stored.toString().toInt(&isNumber);
        if (!isNumber)
            number = stored.toInt();
        for (const CKeyRange &range : KEY_RANGES) {
            if (std::strcmp(range.name, key.name) == 0)
                number = std::clamp(number, range.lowest, range.highest);
        }
        *taken = number;
        return isNumber && number == stored.toString().toInt();
    }
    if (type == QMetaType::Bool) {
        *taken = stored.toBool();
        const QString text = stored.toString();
        return text == QLatin1String("true") || text == QLatin1String("false");
    }
    if (type == QMetaType::QString) {
        QString text = stored.toString();
        text.remove(QRegularExpression(QStringLiteral("[\\x00-\\x08\\x0a-\\x1f]")));
        *taken = text;
        return stored.typeId() == QMetaType::QString && text == stored.toString();
    }
    // Points, sizes and lists are stored in Qt's own form, which reads back as the type.
    QVariant converted = stored;
    const bool isType = stored.typeId() == type || converted.convert(key.defaultValue.metaType());
    *taken = isType ? converted : key.defaultValue;
    return isType;
}

} // namespace

CSettings::CSettings(QObject *parent)
    : QSettings(QSettings::IniFormat, QSettings::UserScope, "Keyvane", "Keyvane", parent), m_hand(HAND_BOTH)
{
    checkStoredFile();
    m_noteNames = value(KEY_NOTE_NAMES);
}

// Qt reads past what it does not understand and replaces the file with what it took
// at the next save: a damaged line, a key of no one's, a value out of range would be
// lost, and with them whatever the damage ran into. Such a file is kept aside first,
// once, and the store then holds only what its readers take from it, so that the file
// written next is understood.
void CSettings::checkStoredFile()
{
    QFile file(fileName());
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray text = file.readAll();
    file.close();

    const bool unreadable = status() == QSettings::FormatError;
    const int damagedLine = firstDamagedLine(text);
    QStringList unknown;
    QList<QPair<QString, QVariant>> retaken;
    QList<QPair<QString, QVariant>> kept; // what the store goes on with
    const QStringList stored = allKeys();
    for (const QString &name : stored) {
        const auto known = std::find_if(knownSettingsKeys().begin(), knownSettingsKeys().end(),
                                        [&](const CKnownSettingsKey &key) { return name == key.name; });
        if (known == knownSettingsKeys().end()) {
            unknown << name;
            continue;
        }
        QVariant taken;
        if (!understood(*known, QSettings::value(name), &taken))
            retaken.append({name, taken});
        kept.append({QString::fromLatin1(known->name), taken});
    }
    if (!unreadable && damagedLine == 0 && unknown.isEmpty() && retaken.isEmpty())
        return;

    const QString copy = fileName() + QStringLiteral(".bak");
    QFile previous(copy);
    const bool keptAlready = previous.open(QIODevice::ReadOnly) && previous.readAll() == text;
    previous.close();
    const bool keptAside =
        keptAlready || ((!QFileInfo::exists(copy) || QFile::remove(copy)) && QFile::copy(fileName(), copy));
    if (unreadable) {
        if (keptAside)
            logError("The settings file %s cannot be read; it is kept as %s", qPrintable(fileName()),
                     qPrintable(copy));
        else
            logError("The settings file %s cannot be read, nor kept aside", qPrintable(fileName()));
    } else {
        QStringList what;
        if (damagedLine > 0)
            what << QStringLiteral("line %1 is damaged").arg(damagedLine);
        if (!unknown.isEmpty())
            what << QStringLiteral("unknown keys: \"%1\"")
                        .arg(unknown.join("\", \"").replace(
                            QRegularExpression(QStringLiteral("[\\x00-\\x1f]")), "?"));
        for (const auto &entry : retaken)
            what << QStringLiteral("%1 out of range or of the wrong kind").arg(entry.first);
        if (keptAside)
            logError("The settings file %s is not all understood (%s); it is kept as %s",
                     qPrintable(fileName()), qPrintable(what.join("; ")), qPrintable(copy));
        else
            logError("The settings file %s is not all understood (%s), nor kept aside",
                     qPrintable(fileName()), qPrintable(what.join("; ")));
    }
    if (!keptAside)
        return; // left as it is, for the pianist to look at
    // Written afresh, so that no spelling of a key Qt normalises stays behind.
    clear();
    for (const auto &entry : kept)
        QSettings::setValue(entry.first, entry.second);
}

CSettings::~CSettings()
{
    sync();
    if (status() == QSettings::AccessError)
        logError("The settings cannot be saved in %s", qPrintable(fileName()));
}

int CSettings::midiLatency() const
{
    return std::clamp(value(KEY_MIDI_LATENCY), 0, MAX_MIDI_LATENCY_MS);
}

void CSettings::keyboardRange(int *lowest, int *highest) const
{
    int low = std::clamp(value(KEY_LOWEST_NOTE), 0, 127);
    int high = std::clamp(value(KEY_HIGHEST_NOTE), 0, 127);
    if (low > high)
        std::swap(low, high);
    *lowest = low;
    *highest = high;
}

void CSettings::setSong(CSong *song)
{
    m_song = song;
}

void CSettings::setSpeedSource(std::function<int()> source)
{
    m_speedSource = std::move(source);
}

CPartOptions CSettings::partOptions() const
{
    CPartOptions options;
    options.partsByTrack = value(KEY_PARTS_BY_TRACK);
    options.separateHands = value(KEY_HANDS_BY_MUSIC);
    return options;
}

void CSettings::setNoteNames(bool shown)
{
    m_noteNames = shown;
    setValue(KEY_NOTE_NAMES, shown);
    if (m_song)
        m_song->setNoteNamesShown(shown);
}

// ---- Names and lists ------------------------------------------------------------------

QString CSettings::songPath() const
{
    return m_booksFolder + m_bookName + '/' + m_songName;
}

QString CSettings::bookFilePath() const
{
    const QString folder = m_booksFolder + m_bookName;
    const QString own = folder + '/' + BOOK_CONFIG_FILE_NAME;
    if (QFileInfo(folder).isWritable() && !isSystemBooksFolder(m_booksFolder) &&
        (m_bookChosen || QFileInfo(own).isFile()))
        return own;
    return apartBookFilePath(m_bookName);
}

QString CSettings::apartBookFilePath(const QString &book)
{
    // The installed songbook, books the user cannot write and books only named: the
    // memory is the user's own.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/keyvane/books/" + book +
           '/' + BOOK_CONFIG_FILE_NAME;
}

QString CSettings::handName() const
{
    switch (m_hand) {
    case HAND_LEFT:
        return QStringLiteral("left");
    case HAND_RIGHT:
        return QStringLiteral("right");
    default:
        return QStringLiteral("both");
    }
}

QStringList CSettings::bookFolderNames() const
{
    if (m_booksFolder.isEmpty())
        return QStringList();
    return QDir(m_booksFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
}

QStringList CSettings::songFileNames() const
{
    if (!bookCurrent())
        return QStringList();
    // Name filters ignore case: "B.MID" is a song, a folder "d.mid" is not.
    return QDir(m_booksFolder + m_bookName)
        .entryList(SongSource::songNameFilters(), QDir::Files, QDir::Name | QDir::IgnoreCase);
}

// ---- Selection ------------------------------------------------------------------------

bool CSettings::isSongFile(const QString &path, QString *why)
{
    const QFileInfo info(path); // follows links
    QString what;
    if (info.isFile())
        return true;
    if (info.isDir())
        what = tr("a folder");
    else if (!info.exists())
        what = tr("missing");
    else
        what = tr("a device, a pipe or a socket");
    if (why)
        *why = what;
    return false;
}

bool CSettings::openSongPath(const QString &path, BookChoice choice)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        logWarn("File does not exist %s", QFile::encodeName(path).constData());
        return false;
    }
    QString why;
    if (!isSongFile(path, &why)) {
        logError("Not a song file, %s: %s", qPrintable(why), QFile::encodeName(path).constData());
        return false;
    }
    const QString fullName = QDir::cleanPath(QDir::fromNativeSeparators(info.absoluteFilePath()));
    // A score that cannot be read is refused before the book changes: the song stays.
    if (!songReadable(fullName))
        return false;
    return enterBook(fullName, false, choice);
}

bool CSettings::enterBook(const QString &fullName, bool songGone, BookChoice choice)
{
    const QFileInfo book(QFileInfo(fullName).path());
    if (book.fileName().isEmpty()) {
        logWarn("Not inside a book folder %s", QFile::encodeName(fullName).constData());
        return false;
    }
    QString booksFolder = book.path();
    if (!booksFolder.endsWith('/'))
        booksFolder += '/';

    // Nothing chosen in the book being left is lost; its document is then put away, so
    // that it cannot be written into the new book before that one is read.
    writeBookFile();
    m_bookConfig.close();
    m_bookElement = m_songElement = m_handElement = CConfigElement();

    m_booksFolder = booksFolder;
    m_bookName = book.fileName();
    m_songName = songGone ? QString() : QFileInfo(fullName).fileName();
    m_bookChosen = choice == BookChoice::Chosen;

    if (panelFollows()) {
        emit bookListChanged();
        return true;
    }
    selectBook(m_bookName, false);
    // A song gone from the book gives way to the first one there.
    const QStringList songs = songFileNames();
    QString song = songGone ? m_songName : QFileInfo(fullName).fileName();
    if (songGone && !songs.contains(song))
        song = songs.value(0);
    selectSong(song);
    return true;
}

void CSettings::restoreLastSong()
{
    const QString path = value(KEY_CURRENT_SONG);
    const QFileInfo info(path);
    // The last song's book was chosen, unless its memory was kept apart for a book
    // only named.
    const QString book = QFileInfo(info.path()).fileName();
    const BookChoice choice = !book.isEmpty() && QFileInfo(apartBookFilePath(book)).isFile()
                                  ? BookChoice::Named
                                  : BookChoice::Chosen;
    // The last song deleted: its book is still there and opens at another song.
    if (!path.isEmpty() && !info.exists() && QFileInfo(info.path()).isDir()) {
        logWarn("File does not exist %s", QFile::encodeName(path).constData());
        enterBook(QDir::cleanPath(QDir::fromNativeSeparators(info.absoluteFilePath())), true, choice);
        return;
    }
    openSongPath(path, choice);
}

void CSettings::storeOnExit()
{
    if (bookCurrent() && !m_songName.isEmpty() && QFileInfo::exists(songPath()))
        setValue(KEY_CURRENT_SONG, songPath());
    writeBookFile();
}

void CSettings::selectBook(const QString &name, bool forgetSong)
{
    if (name.isEmpty() || m_booksFolder.isEmpty())
        return;
    // Also when the same book is chosen again, since it is read afresh below.
    writeBookFile();
    // A book picked among the books folder's others is the pianist's choice.
    if (name != m_bookName && forgetSong)
        m_bookChosen = true;
    m_bookName = name;
    if (forgetSong)
        m_songName.clear();
    readBookFile();
}

void CSettings::selectSong(const QString &name)
{
    if (name.isEmpty() || !bookCurrent())
        return;
    QString why;
    const QString path = m_booksFolder + m_bookName + '/' + name;
    if (QFileInfo::exists(path) && !isSongFile(path, &why)) {
        logError("Not a song file, %s: %s", qPrintable(why), QFile::encodeName(path).constData());
        return;
    }
    if (!songReadable(path)) {
        returnToLoadedSong();
        return;
    }
    writeSongEntry();
    m_songName = name;
    setValue(KEY_CURRENT_SONG, songPath());
    loadSong();
    readSongEntry();
}

void CSettings::changeHand(int hand)
{
    writeHandEntry();
    m_hand = std::clamp(hand, int(HAND_BOTH), int(HAND_LEFT));
    chooseSongHand();
    readHandEntry();
}

// ---- The book's document ----------------------------------------------------------------

void CSettings::readBookFile()
{
    m_bookElement = m_songElement = m_handElement = CConfigElement();
    const QString file = bookFilePath();
    const QString own = m_booksFolder + m_bookName + '/' + BOOK_CONFIG_FILE_NAME;
    const QString other = file == own ? apartBookFilePath(m_bookName) : own;
    // A book moving between its folder and the user's data folder starts from the file
    // it had, until it has one where it now keeps its memory.
    if (!QFileInfo::exists(file) && QFileInfo(other).isFile()) {
        m_bookConfig.read(other);
        m_bookConfig.redirectWrites(file);
    } else {
        m_bookConfig.read(file);
    }
    readBookEntry();
}

void CSettings::writeBookFile()
{
    if (!m_bookConfig.isOpen())
        return; // no book has been read: there is nothing to write, nor anywhere to write it
    writeBookEntry();
    QDir().mkpath(QFileInfo(m_bookConfig.fileName()).path());
    m_bookConfig.write();
}

QVector<CRunRecord> CSettings::songHistory() const
{
    return CSongHistory::read(m_songElement);
}

void CSettings::addRun(const CRunRecord &run)
{
    if (m_songElement.isNull())
        return;
    CSongHistory::add(m_songElement, run);
    writeBookFile();
}

void CSettings::readBookEntry()
{
    m_bookElement = m_bookConfig.findOrAddChild(m_bookConfig.root(), BOOK_TAG, QString());
    const QString lastSong = m_bookElement.attribute(LAST_SONG_ATTRIBUTE);
    if (!lastSong.isEmpty() && m_songName.isEmpty())
        m_songName = lastSong;
}

void CSettings::writeBookEntry()
{
    if (!m_bookName.isEmpty())
        m_bookElement.setAttribute(NAME_ATTRIBUTE, m_bookName);
    if (!m_songName.isEmpty())
        m_bookElement.setAttribute(LAST_SONG_ATTRIBUTE, m_songName);
    writeSongEntry();
}

void CSettings::readSongEntry()
{
    m_songElement = m_bookConfig.findOrAddChild(m_bookElement, SONG_TAG, m_songName);
    CSongHistory::sortByDate(m_songElement);
    // The hand element in hand belongs to the song just left, whose speed is already kept.
    m_handElement = CConfigElement();
    checkPanelHand(m_songElement.attribute(HAND_ATTRIBUTE, QStringLiteral("both")));
    readHandEntry();
}

void CSettings::writeSongEntry()
{
    m_songElement.setAttribute(HAND_ATTRIBUTE, handName());
    writeHandEntry();
}

void CSettings::readHandEntry()
{
    m_handElement = m_bookConfig.findOrAddChild(m_songElement, HAND_TAG, handName());
    const QString text = m_handElement.attribute(SPEED_ATTRIBUTE, QString::number(DEFAULT_SPEED));
    bool isNumber = false;
    int speed = text.toInt(&isNumber);
    if (!isNumber) {
        logWarn("Speed \"%s\" of %s is not a number; using %d", text.toUtf8().constData(),
                QFile::encodeName(songPath()).constData(), DEFAULT_SPEED);
        speed = DEFAULT_SPEED;
    }
    emit speedChosen(speed);
}

void CSettings::writeHandEntry()
{
    bool known = false;
    const int speed = currentSpeed(&known);
    if (known)
        m_handElement.setAttribute(SPEED_ATTRIBUTE, speed);
}

// ---- The song and the window parts -----------------------------------------------------

bool CSettings::songReadable(const QString &path)
{
    if (!m_song)
        return true;
    m_song->setScoreRepeats(value(KEY_SCORE_REPEATS));
    QString error;
    if (m_song->prepareSong(path, error))
        return true;
    logError("%s", qPrintable(error));
    emit songRefused(path, error);
    return false;
}

void CSettings::returnToLoadedSong()
{
    if (m_loaded.book.isEmpty())
        return; // nothing plays yet: the selection has nothing to go back to
    // A book entered at a song that cannot be read gives way to the book of the song that
    // plays. The book left was written on the way out; the one entered is put away unwritten.
    if (m_loaded.booksFolder != m_booksFolder || m_loaded.book != m_bookName) {
        m_booksFolder = m_loaded.booksFolder;
        m_bookName = m_loaded.book;
        m_bookChosen = m_loaded.bookChosen;
        readBookFile();
    }
    // The book's file may have been read afresh on the way: the song's entries again.
    m_songName = m_loaded.song;
    m_songElement = m_bookConfig.findOrAddChild(m_bookElement, SONG_TAG, m_songName);
    m_handElement = m_bookConfig.findOrAddChild(m_songElement, HAND_TAG, handName());
}

void CSettings::loadSong()
{
    m_loaded = {m_booksFolder, m_bookName, m_songName, m_bookChosen};
    if (m_song) {
        m_song->setScoreRepeats(value(KEY_SCORE_REPEATS));
        m_song->openSong(songPath());
        if (!m_song->openError().isEmpty())
            emit songRefused(songPath(), m_song->openError());
    }
    emit songLoaded(songPath());
    if (m_song)
        emit titleChanged(m_song->songTitle());
}

void CSettings::addRecentSong(const QString &path)
{
    QStringList songs = recentSongs();
    songs.removeAll(path);
    songs.prepend(path);
    setValue(KEY_RECENT_SONGS, songs.mid(0, MAX_RECENT_SONGS));
}

QStringList CSettings::recentSongs() const
{
    QStringList songs = value(KEY_RECENT_SONGS);
    songs.removeAll(QString());
    return songs.mid(0, MAX_RECENT_SONGS);
}

void CSettings::chooseSongHand()
{
    if (m_song)
        m_song->chooseHand(m_hand);
}

int CSettings::currentSpeed(bool *known) const
{
    *known = static_cast<bool>(m_speedSource);
    return m_speedSource ? m_speedSource() : DEFAULT_SPEED;
}

bool CSettings::panelFollows() const
{
    return isSignalConnected(QMetaMethod::fromSignal(&CSettings::bookListChanged));
}

void CSettings::checkPanelHand(const QString &hand)
{
    // The panel's radio button calls changeHand when it was not checked yet; without a
    // panel the hand is chosen here.
    if (isSignalConnected(QMetaMethod::fromSignal(&CSettings::handChosen)))
        emit handChosen(hand);
    else
        changeHand(handCode(hand));
}
