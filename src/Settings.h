// SPDX-License-Identifier: GPL-3.0-or-later
// The program's one settings store: the per-user INI file of organisation and
// application "Keyvane". Window parts read and write it through value()/setValue()
// with the keys of SettingsKeys.h; the store itself caches only the note-names switch.
//
// It also keeps the current book and song. A book is a folder of MIDI files; all books
// are sibling folders of one books folder, which is the folder above the last song
// opened. Each book folder has a configuration file "kv.cfg" (BookConfig.h) with the
// book's last song, and per song the hand practised and the speed per hand. A book the
// user cannot write, or one of the system's (the installed songbook), keeps that file in
// the user's data folder instead: $XDG_DATA_HOME/keyvane/books/<book>/kv.cfg. The full
// name of the current song is stored under "CurrentSong", so it is reopened at start.
//
// Created and deleted by the main window. It drives the song it is given and tells the
// window parts what changed by signal; the main window connects them (Window::connectStore).
// UI thread only.
#pragma once

#include "BookConfig.h"
#include "PartSurvey.h"
#include "SongHistory.h"
#include "SettingsKeys.h"

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class CSong;

class CSettings : public QSettings
{
    Q_OBJECT

public:
    // No Qt parent is needed: the main window owns the store.
    explicit CSettings(QObject *parent = nullptr);
    ~CSettings() override;

    // The song the book and song selection loads; given once, right after it exists. It
    // may be null: nothing is loaded then.
    void setSong(CSong *song);
    // Where the practice speed is read when the store keeps it (the top bar's speed box);
    // while there is none, no speed is kept.
    void setSpeedSource(std::function<int()> source);

    // The stored values as the program may use them: the latency fix within 0 ..
    // MAX_MIDI_LATENCY_MS, and the keyboard range within 0..127 with the lowest note first.
    int midiLatency() const;
    void keyboardRange(int *lowest, int *highest) const;

    // How the song finds its parts, as stored.
    CPartOptions partOptions() const;

    // Stored at once; the song is told.
    void setNoteNames(bool shown);
    bool noteNamesShown() const { return m_noteNames; }

    using QSettings::setValue;
    using QSettings::value;

    // The stored value, or the key's default when there is none; a value of another
    // type converts as QVariant converts it.
    template <typename T> T value(const CSettingsKey<T> &key) const
    {
        return QSettings::value(key.name, QVariant::fromValue(key.defaultValue)).template value<T>();
    }
    template <typename T>
    void setValue(const CSettingsKey<T> &key, const typename CSettingsKey<T>::Type &value)
    {
        QSettings::setValue(key.name, QVariant::fromValue(value));
    }

    // ---- Books and songs ------------------------------------------------------------
    //
    // Who calls what, and when:
    // - Main window, start-up: restoreLastSong(), after setComponents() and the side
    //   panel's and top bar's attachSong.
    // - Main window, File > Open: songPath() as the dialog's start location, then
    //   openSongPath() with the file picked.
    // - Main window, close: storeOnExit(), after the playback is stopped.
    // - Side panel, fillBookCombo() (which openSongPath calls): fill the book combo with
    //   bookFolderNames(), select bookName() in it (else the first), then do what
    //   on_bookCombo_activated(-1) does.
    // - Side panel, on_bookCombo_activated(index): selectBook(combo text, index >= 0);
    //   fill the song combo with songFileNames(), select songName() in it (else the
    //   first); selectSong(song combo text).
    // - Side panel, on_songCombo_activated: selectSong(song combo text).
    // - Side panel, hand radio checked (click, Page Up/Down, or checkHandRadio):
    //   changeHand(HAND_RIGHT / HAND_BOTH / HAND_LEFT).
    // The store calls the song's openSong(), songTitle() and chooseHand(), reads the speed
    // source, and emits the signals below. Nothing connected to bookListChanged: the store
    // selects the book and song itself; nothing connected to handChosen: it applies the
    // stored hand itself.

    // The books folder, ending in "/", or empty while no song has been opened.
    QString booksFolder() const { return m_booksFolder; }
    QString bookName() const { return m_bookName; }
    QString songName() const { return m_songName; }
    // booksFolder() + bookName() + "/" + songName().
    QString songPath() const;
    // "left", "right" or "both": the active hand.
    QString handName() const;
    // The book folders (not hidden), and the MIDI files (".mid", ".midi", ".kar", not
    // hidden) of the current book; each sorted by name ignoring case. Empty while no
    // book is current.
    QStringList bookFolderNames() const;
    QStringList songFileNames() const;

    // How a song came to be opened: the pianist chose its book (File > Open, the side
    // panel), or only its name was given (the command line). A book only named keeps its
    // memory in the user's data folder, as a read-only book does, until it has a file of
    // its own or is chosen: a song opened from a downloads or temporary folder leaves
    // nothing there. The last song at start keeps the choice its book was opened with.
    enum class BookChoice { Chosen, Named };

    // Whether path names a file a song can be read from: a regular file once links are
    // followed (not a device, a pipe, a socket or a folder). Else why says what it is.
    static bool isSongFile(const QString &path, QString *why = nullptr);

    // Makes an existing song file current by its full name: the book that was current
    // is written first, the file's folder becomes the book, the folder above it the
    // books folder; then the side panel's fillBookCombo() selects book and song.
    // A name that does not exist, or is not a song file, is logged, changes nothing and
    // gives false.
    bool openSongPath(const QString &path, BookChoice choice = BookChoice::Chosen);
    // openSongPath() with the song stored under "CurrentSong".
    void restoreLastSong();
    // Stores "CurrentSong" if that file exists, and writes the current book's file.
    void storeOnExit();
    // Makes a book of the books folder current, writing the book that was current first
    // and reading the new one's file; with forgetSong, the book's stored last song
    // becomes the song name. An empty name, or no books folder, does nothing.
    void selectBook(const QString &name, bool forgetSong);
    // Makes a song of the current book current: the song being left keeps its hand and
    // speed in the book's document, "CurrentSong" is stored, the song is loaded, the top
    // bar reset, the parts refreshed, the title set, and the song's stored hand and
    // speed applied. An empty name, or no current book, does nothing. A score that cannot
    // be read is refused (songRefused) and changes nothing: the book and song go back to
    // those of the song that plays, also when the book was changed on the way.
    void selectSong(const QString &name);
    // HAND_BOTH, HAND_RIGHT or HAND_LEFT: the speed of the hand being left is kept in
    // the document, the song plays the new hand, and that hand's stored speed (100 when
    // none) goes to the top bar.
    void changeHand(int hand);

    // The current song's finished runs, oldest first. A new run is added to its history
    // and the book's file is written at once, so that a run is not lost with the program.
    QVector<CRunRecord> songHistory() const;
    void addRun(const CRunRecord &run);

    // File > Open Recent: the song moved to the front of "file/recentSongs", which keeps
    // MAX_RECENT_SONGS; and the list.
    void addRecentSong(const QString &path);
    QStringList recentSongs() const;

signals:
    // The books folder or the current book changed: the side panel fills its book combo,
    // which selects the book and song (see above).
    void bookListChanged();
    // A song was loaded from that file (by any selection): the top bar resets its
    // controls, the side panel its parts, the file goes into the recent songs.
    void songLoaded(const QString &path);
    // After songLoaded: the loaded song's title, for the window's.
    void titleChanged(const QString &songTitle);
    // The song's stored hand ("left", "right" or "both"): the side panel checks its radio
    // button, which calls changeHand when it was not checked yet.
    void handChosen(const QString &hand);
    // The stored speed of the song and hand, for the top bar's speed box.
    void speedChosen(int speed);
    // A song could not be opened; message says which and why.
    void songRefused(const QString &path, const QString &message);

private:
    void checkStoredFile();
    // Makes the book of that song file current, at that song, or when the song is gone
    // at the book's last song or its first.
    bool enterBook(const QString &fullName, bool songGone, BookChoice choice);
    bool bookCurrent() const { return !m_booksFolder.isEmpty() && !m_bookName.isEmpty(); }
    QString bookFilePath() const;
    static QString apartBookFilePath(const QString &book);

    void readBookFile();
    void writeBookFile();
    void readBookEntry();
    void writeBookEntry();
    void readSongEntry();
    void writeSongEntry();
    void readHandEntry();
    void writeHandEntry();

    // Whether the song can be read: a score is read ahead, and one that cannot be read is
    // refused with its fault (songRefused) while the song that plays stays.
    bool songReadable(const QString &path);
    // After a refused song: the book and song are again those of the song that plays.
    void returnToLoadedSong();
    // Where the store tells the song and the window parts.
    void loadSong();
    void chooseSongHand();
    int currentSpeed(bool *known) const;
    bool panelFollows() const;
    void checkPanelHand(const QString &hand);

    CBookConfig m_bookConfig; // the current book's document and its file
    CConfigElement m_bookElement;
    CConfigElement m_songElement;
    CConfigElement m_handElement;
    CSong *m_song = nullptr;
    std::function<int()> m_speedSource;
    bool m_noteNames = false;
    bool m_bookChosen = false; // the current book was chosen, not only named
    QString m_booksFolder;
    QString m_bookName;
    QString m_songName;
    // The selection of the song loaded last.
    struct Selection
    {
        QString booksFolder;
        QString book;
        QString song;
        bool bookChosen = false;
    } m_loaded;
    int m_hand; // the hand last chosen, as the song has it
};
