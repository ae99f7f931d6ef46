// SPDX-License-Identifier: GPL-3.0-or-later
#include "Settings.h"

#include "Chord.h"
#include "DemoSongbook.h"
#include "Log.h"
#include "Song.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaMethod>
#include <QStandardPaths>

#include <algorithm>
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

} // namespace

CSettings::CSettings(QObject *parent)
    : QSettings(QSettings::IniFormat, QSettings::UserScope, "Keyvane", "Keyvane", parent), m_hand(HAND_BOTH)
{
    // Qt would replace a file it cannot read with what it understood of it at the first
    // save: the pianist's file is kept aside first.
    if (status() == QSettings::FormatError) {
        const QString copy = fileName() + QStringLiteral(".bak");
        QFile::remove(copy);
        if (QFile::copy(fileName(), copy))
            logError("The settings file %s cannot be read; it is kept as %s", qPrintable(fileName()),
                     qPrintable(copy));
        else
            logError("The settings file %s cannot be read, nor kept aside", qPrintable(fileName()));
    }
    m_noteNames = value(KEY_NOTE_NAMES);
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

void CSettings::setNoteNames(bool shown)
{
    m_noteNames = shown;
    setValue(KEY_NOTE_NAMES, shown);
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
        .entryList({"*.mid", "*.midi", "*.kar"}, QDir::Files, QDir::Name | QDir::IgnoreCase);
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
    return enterBook(QDir::cleanPath(QDir::fromNativeSeparators(info.absoluteFilePath())), false, choice);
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

void CSettings::loadSong()
{
    if (m_song)
        m_song->openSong(songPath());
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
