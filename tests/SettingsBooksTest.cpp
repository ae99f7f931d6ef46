// SPDX-License-Identifier: GPL-3.0-or-later
// The book and song half of the settings store, on folders of books built in each test,
// with no panel or bar attached, and mostly without a song.
#include "Settings.h"

#include "BookFolders.h"
#include "GuiTestSupport.h" // readable texts in failure messages
#include "Chord.h"
#include "Log.h"
#include "SmfBuilder.h"
#include "Song.h"
#include "ScoredSongTestRig.h"
#include "StartupOptions.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

namespace {

// Each test gets a fresh settings folder and a fresh set of book folders, so stores built one
// after another in a test share only what is on disk. That is how the tests play a restart: one
// CSettings goes out of scope, and the next has to find its state in the files.
class SettingsBooksTest : public testing::Test
{
protected:
    // The settings path has to be set before a test builds its first CSettings, because setPath
    // has no effect on settings objects that already exist. Test mode moves the standard data
    // folders below a separate test folder, away from the user's own. A failed ASSERT here keeps
    // the test body from running.
    void SetUp() override
    {
        QStandardPaths::setTestModeEnabled(true);
        ASSERT_TRUE(m_config.isValid());
        ASSERT_TRUE(m_books.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_config.path());
    }

    // What the side panel does when the pianist picks a book in its combo.
    static void pickBook(CSettings &store, const QString &book)
    {
        // The book has to come first, since the song list and the song name read afterwards are
        // those of the new book. A last song that is no longer listed gives way to the first one.
        // For a book without songs, value(0) yields an empty name instead of reading past the end.
        store.selectBook(book, true);
        const QStringList songs = store.songFileNames();
        store.selectSong(songs.contains(store.songName()) ? store.songName() : songs.value(0));
    }

    // The name is appended as it is, so the folder must end in a slash, as the paths from addBook
    // do.
    static QString configFile(const QString &bookFolder) { return bookFolder + BOOK_CONFIG_FILE_NAME; }

    // The root of a book's file as it is on disk; null when there is none or it is broken.
    static QDomElement fileRoot(const QString &bookFolder)
    {
        QDomDocument doc;
        // Broken XML and empty text both fail to parse and end in the same null element. Its
        // attributes then read as empty strings, so the comparisons in a test fail cleanly instead
        // of crashing. A returned root keeps its own subtree alive after the local document is
        // gone.
        if (!doc.setContent(CTestBooks::readFile(configFile(bookFolder))))
            return QDomElement();
        return doc.documentElement();
    }

    // Only the first book element is searched. After a merge this matters: a song left behind in a
    // second book element would come back null and fail the test.
    static QDomElement songOf(const QDomElement &root, const QString &song)
    {
        const QDomElement book = root.firstChildElement("book");
        for (QDomElement e = book.firstChildElement("song"); !e.isNull(); e = e.nextSiblingElement("song"))
            if (e.attribute("name") == song)
                return e;
        return QDomElement();
    }

    // Only direct children count. A counts element inside a run, for example, is not seen when the
    // children of its song are counted.
    static int countChildren(const QDomElement &parent, const QString &tag)
    {
        int n = 0;
        for (QDomElement e = parent.firstChildElement(tag); !e.isNull(); e = e.nextSiblingElement(tag))
            ++n;
        return n;
    }

    // The stores are locals of the test bodies and so are destroyed before these members. Whatever
    // a store still does in its destructor finds both folders in place and is still logged.
    QTemporaryDir m_config;
    CTestBooks m_books;
    CCapturedLog m_log;
};

} // namespace

TEST_F(SettingsBooksTest, FirstRunSelectsNothingAndWritesNothing)
{
    // With no book open the folder is an empty string, so a careless path would be either "kv.cfg"
    // in the working directory or "/kv.cfg". An empty working directory shows up the first. For
    // the second, the state before is compared with the state after, as such a file may already
    // exist.
    QTemporaryDir workingDir;
    const QString previousDir = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(workingDir.path()));
    const bool rootFileBefore = QFileInfo::exists("/kv.cfg");
    {
        // The inner scope ends the store before the folders are examined, so anything written by
        // its destructor would be found too.
        CSettings store(nullptr);
        store.restoreLastSong();
        // The warning ends in a blank because the stored path it reports is empty.
        EXPECT_EQ(m_log.lines("Warn: "), QStringList{"Warn: File does not exist "});
        EXPECT_TRUE(store.booksFolder().isEmpty());
        EXPECT_TRUE(store.bookName().isEmpty());
        EXPECT_TRUE(store.songName().isEmpty());
        EXPECT_TRUE(store.bookFolderNames().isEmpty());
        EXPECT_TRUE(store.songFileNames().isEmpty());
        EXPECT_EQ(store.handName(), "both");

        // Nothing of this may pick a book or song out of the blue.
        store.selectBook("books", false);
        store.selectSong("tune.mid");
        store.changeHand(HAND_LEFT);
        EXPECT_TRUE(store.bookName().isEmpty());
        EXPECT_TRUE(store.songName().isEmpty());
        store.storeOnExit();
        // Leaving without a song must not create the key at all; an empty value would already
        // count as contained.
        EXPECT_FALSE(store.contains(KEY_CURRENT_SONG.name));
    }
    EXPECT_TRUE(QDir(workingDir.path()).isEmpty()) << "nothing is written beside the program";
    EXPECT_EQ(QFileInfo::exists("/kv.cfg"), rootFileBefore);
    EXPECT_TRUE(m_log.lines("Error: ").isEmpty()) << m_log.text().toStdString();
    // The process-wide directory is put back before workingDir is deleted, so that later tests do
    // not run in a folder that is gone.
    QDir::setCurrent(previousDir);
}

TEST_F(SettingsBooksTest, ABookWithoutAFileOpensAtItsFirstSongAndIsWrittenWhenLeft)
{
    const QString other = m_books.addBook("Other", {"x.mid"});
    const QString classics = m_books.addBook("Classics", {"minuet.mid", "Gavotte.kar"});
    CSettings store(nullptr);
    // Opening a song by path makes the parent of its folder the books folder, which is why
    // Classics is listed here although nothing in it was opened.
    store.openSongPath(other + "x.mid");
    EXPECT_EQ(store.booksFolder(), m_books.booksFolder());
    EXPECT_EQ(store.bookFolderNames(), (QStringList{"Classics", "Other"}));

    pickBook(store, "Classics");
    EXPECT_EQ(store.bookName(), "Classics");
    EXPECT_EQ(store.songName(), "Gavotte.kar") << "the first by name, ignoring case";
    EXPECT_EQ(store.value(KEY_CURRENT_SONG), classics + "Gavotte.kar");
    EXPECT_FALSE(QFile::exists(configFile(classics))) << "written when the book is left";
    EXPECT_EQ(fileRoot(other).firstChildElement("book").attribute("lastsong"), "x.mid")
        << "the book left was written";

    // The hand is changed while Gavotte.kar is current, so "right" belongs to that song alone.
    // minuet.mid is selected afterwards and starts with "both", which the file must show once
    // Classics is left.
    store.changeHand(HAND_RIGHT);
    store.selectSong("minuet.mid");
    pickBook(store, "Other");
    EXPECT_EQ(store.songName(), "x.mid") << "the book's last song";

    const QByteArray text = CTestBooks::readFile(configFile(classics));
    EXPECT_TRUE(text.startsWith("<!--Keyvane Configuration file-->\n<keyvane>\n")) << text.toStdString();
    const QDomElement root = fileRoot(classics);
    const QDomElement book = root.firstChildElement("book");
    EXPECT_EQ(countChildren(root, "book"), 1);
    EXPECT_EQ(book.attribute("name"), "Classics");
    EXPECT_EQ(book.attribute("lastsong"), "minuet.mid");
    EXPECT_EQ(countChildren(book, "song"), 2);
    const QDomElement gavotte = songOf(root, "Gavotte.kar");
    EXPECT_EQ(gavotte.attribute("hand"), "right");
    EXPECT_EQ(countChildren(gavotte, "hand"), 2) << "every hand selected: both, then right";
    EXPECT_EQ(songOf(root, "minuet.mid").attribute("hand"), "both");
}

// Duplicates come from files edited by hand or merged by a file-sync tool: nothing in
// them is lost, and the later value of a setting wins.
TEST_F(SettingsBooksTest, BookElementsListedTwiceAreMergedIntoTheFirst)
{
    const QString start = m_books.addBook("Start", {"s.mid"});
    const QString book = m_books.addBook("Classics", {"a.mid", "b.mid"});
    // The two entries are crossed on purpose. The first holds b.mid and names a.mid as last song,
    // the second the reverse. Dropping the second entry would lose the right hand of a.mid and
    // open a.mid; dropping the first would lose the left hand of b.mid.
    ASSERT_TRUE(CTestBooks::writeFile(configFile(book), "<keyvane>"
                                                        "<book name=\"Renamed\" lastsong=\"a.mid\">"
                                                        "<song name=\"b.mid\" hand=\"left\"/></book>"
                                                        "<note keep=\"me\"/>"
                                                        "<book name=\"Second\" lastsong=\"b.mid\">"
                                                        "<song name=\"a.mid\" hand=\"right\"/></book>"
                                                        "</keyvane>"));
    CSettings store(nullptr);
    // The store starts in another book so that the song in Classics is chosen from its file, not
    // given by the path that was opened.
    store.openSongPath(start + "s.mid");
    pickBook(store, "Classics");
    EXPECT_EQ(store.songName(), "b.mid") << "the later book's last song";
    EXPECT_EQ(store.handName(), "left");
    pickBook(store, "Start");

    const QDomElement root = fileRoot(book);
    EXPECT_EQ(countChildren(root, "book"), 1);
    EXPECT_EQ(root.firstChildElement("book").attribute("name"), "Classics")
        << "written, never used to look up";
    EXPECT_EQ(songOf(root, "a.mid").attribute("hand"), "right") << "the second book's song is kept";
    EXPECT_EQ(songOf(root, "b.mid").attribute("hand"), "left");
    EXPECT_EQ(root.firstChildElement("note").attribute("keep"), "me") << "other elements are left alone";
}

// The runs of both entries are merged in the order they were played, whichever entry
// they came from, so that the previous and the best run are the right ones.
TEST_F(SettingsBooksTest, ASongListedTwiceKeepsTheRunsOfBothInTheirOrder)
{
    // Both %1 markers take the same number, so run.arg(3) is played on 2026-12-23 with accuracy 3.
    // The accuracy thus tells the place of a run in time, and the checks below need no dates.
    const QString run = "<run date=\"2026-12-2%1T10:00:00\" mode=\"follow\" hand=\"right\" speed=\"100\" "
                        "accuracy=\"%1\" time=\"1000\">"
                        "<counts hand=\"right\" right=\"1\" wrong=\"0\" late=\"0\" missed=\"0\"/></run>";
    const QString book = m_books.addBook("Classics", {"a.mid", "b.mid"});
    // The first entry holds runs 2 and 5, the second 1, 3 and 4, with another song between them.
    // Simply appending one to the other would give 2, 5, 1, 3, 4; only a merge by date gives 1 to
    // 5.
    ASSERT_TRUE(CTestBooks::writeFile(configFile(book), ("<keyvane><book>"
                                                         "<song name=\"a.mid\" hand=\"left\">" +
                                                         run.arg(2) + run.arg(5) +
                                                         "<hand name=\"left\" speed=\"60\"/></song>"
                                                         "<song name=\"b.mid\" hand=\"right\"/>"
                                                         "<song name=\"a.mid\" hand=\"right\">" +
                                                         run.arg(1) + run.arg(3) + run.arg(4) +
                                                         "<hand name=\"right\" speed=\"70\"/></song>"
                                                         "</book></keyvane>")
                                                            .toUtf8()));
    CSettings store(nullptr);
    store.openSongPath(book + "a.mid");
    EXPECT_EQ(store.songName(), "a.mid");
    EXPECT_EQ(store.handName(), "right") << "the later setting wins";
    const QVector<CRunRecord> runs = store.songHistory();
    ASSERT_EQ(runs.size(), 5);
    for (int i = 0; i < runs.size(); ++i)
        EXPECT_EQ(runs[i].accuracy, i + 1) << "oldest first";
    // The previous run is the one before the newest: of 1 to 5 that is 4. The ASSERT comes first
    // because the next line dereferences the result.
    ASSERT_TRUE(CSongHistory::previous(runs));
    EXPECT_EQ(CSongHistory::previous(runs)->accuracy, 4);
    CRunRecord played;
    // The 26th lies after the newest stored run of the 25th, so this run with accuracy 6 must be
    // written last.
    played.when = QDateTime(QDate(2026, 12, 26), QTime(10, 0));
    played.mode = MODE_FOLLOW;
    played.hand = HAND_RIGHT;
    played.accuracy = 6;
    store.addRun(played);
    store.changeHand(HAND_LEFT);
    store.storeOnExit();

    const QDomElement root = fileRoot(book);
    EXPECT_EQ(countChildren(root.firstChildElement("book"), "song"), 2);
    const QDomElement a = songOf(root, "a.mid");
    EXPECT_EQ(countChildren(a, "run"), 6) << "every run kept, and the new one";
    int accuracy = 0;
    // The counter is raised before each comparison, so the six runs must read 1, 2, 3, 4, 5, 6 in
    // document order.
    for (QDomElement r = a.firstChildElement("run"); !r.isNull(); r = r.nextSiblingElement("run"))
        EXPECT_EQ(r.attribute("accuracy").toInt(), ++accuracy) << "written in the order played";
    EXPECT_EQ(countChildren(a, "hand"), 2) << "the speeds of both entries";
    EXPECT_EQ(songOf(root, "b.mid").attribute("hand"), "right");
}

TEST_F(SettingsBooksTest, AnotherRootElementStartsAfreshAndKeepsTheOldFile)
{
    const QString start = m_books.addBook("Start", {"s.mid"});
    const QString book = m_books.addBook("Classics", {"a.mid", "b.mid"});
    // The foreign root holds a book element that looks valid and names b.mid. Had it been read
    // despite the wrong root, the book would open at b.mid instead of its first song, a.mid.
    const QByteArray foreign = "<settings><book name=\"Classics\" lastsong=\"b.mid\"/></settings>\n";
    ASSERT_TRUE(CTestBooks::writeFile(configFile(book), foreign));
    CSettings store(nullptr);
    store.openSongPath(start + "s.mid");
    pickBook(store, "Classics");
    EXPECT_EQ(store.songName(), "a.mid") << "nothing is taken from the other document";
    pickBook(store, "Start");

    const QDomElement root = fileRoot(book);
    EXPECT_EQ(root.tagName(), "keyvane");
    EXPECT_EQ(root.firstChildElement("book").attribute("lastsong"), "a.mid");
    // The backup is compared byte for byte, so the old document has to be kept as it was and not
    // parsed and written out again.
    EXPECT_EQ(CTestBooks::readFile(configFile(book) + ".bak"), foreign);
    EXPECT_TRUE(m_log.text().contains(configFile(book) + ".bak")) << m_log.text().toStdString();
}

TEST_F(SettingsBooksTest, TheStoredHandOfASongIsChosenAndStoredBack)
{
    const QString book = m_books.addBook("Classics", {"a.mid", "b.mid"});
    ASSERT_TRUE(CTestBooks::writeFile(configFile(book), "<keyvane><book>"
                                                        "<song name=\"a.mid\" hand=\"left\">"
                                                        "<hand name=\"left\" speed=\"60\"/>"
                                                        "<hand name=\"both\" speed=\"90\"/>"
                                                        "</song></book></keyvane>"));
    CSettings store(nullptr);
    store.openSongPath(book + "a.mid");
    EXPECT_EQ(store.handName(), "left");
    store.selectSong("b.mid");
    EXPECT_EQ(store.handName(), "both") << "a song without a stored hand is played with both";
    store.selectSong("a.mid");
    EXPECT_EQ(store.handName(), "left");
    // The hand goes from "left" to "both", and both already have a speed in the file. The check
    // therefore covers the new hand attribute and also that neither stored speed is overwritten.
    store.changeHand(HAND_BOTH);
    store.storeOnExit();

    const QDomElement a = songOf(fileRoot(book), "a.mid");
    EXPECT_EQ(a.attribute("hand"), "both");
    // Without a top bar there is no speed to store: the stored ones stay.
    EXPECT_EQ(a.firstChildElement("hand").attribute("speed"), "60");
    // First and last child stand for left and both here because the file listed them in that
    // order, so the order must survive the rewrite as well.
    EXPECT_EQ(a.lastChildElement("hand").attribute("speed"), "90");
    // Merely selecting b.mid is enough to give it an entry with the hand it was shown with.
    EXPECT_EQ(songOf(fileRoot(book), "b.mid").attribute("hand"), "both");
}

TEST_F(SettingsBooksTest, ListsHoldBookFoldersAndMidiFilesSortedIgnoringCase)
{
    // Each name tests one rule: upper-case and longer suffixes count, while a folder named like a
    // song, a hidden file, and a name whose last suffix is not a song's do not. Sorting with case
    // would put "E.midi" before "a.kar".
    const QString book = m_books.addBook(
        "beta", {"b.MID", "a.kar", "c.txt", "d.mid/", ".hidden.mid", "E.midi", "f.mid.txt", "g.MIDI"});
    m_books.addBook("Alpha");
    m_books.addBook(".hidden");
    // A file lying beside the book folders must not turn up in the list of books, whereas Alpha is
    // listed although it has no songs.
    ASSERT_TRUE(CTestBooks::writeFile(m_books.booksFolder() + "loose.mid", ""));
    CSettings store(nullptr);
    store.openSongPath(book + "b.MID");
    EXPECT_EQ(store.songFileNames(), (QStringList{"a.kar", "b.MID", "E.midi", "g.MIDI"}));
    EXPECT_EQ(store.bookFolderNames(), (QStringList{"Alpha", "beta"}));
    EXPECT_EQ(store.songName(), "b.MID");
}

TEST_F(SettingsBooksTest, OpeningASongInAnotherBooksFolderWritesTheBookLeftFirst)
{
    // There are two separate books folders, with A and B in one and C, D and E in the other.
    // Opening a song by path has to change the whole book list, not just the current book.
    const QString first = m_books.addBook("A", {"a.mid"}, "first");
    m_books.addBook("B", {"b.mid"}, "first");
    const QString second = m_books.addBook("D", {"d.mid"}, "second");
    m_books.addBook("C", {"c.mid"}, "second");
    m_books.addBook("E", {}, "second");

    CSettings store(nullptr);
    store.openSongPath(first + "a.mid");
    EXPECT_EQ(store.bookFolderNames(), (QStringList{"A", "B"}));
    store.changeHand(HAND_LEFT);

    store.openSongPath(second + "d.mid");
    EXPECT_EQ(store.booksFolder(), m_books.booksFolder("second"));
    EXPECT_EQ(store.bookFolderNames(), (QStringList{"C", "D", "E"}));
    EXPECT_EQ(store.bookName(), "D");
    EXPECT_EQ(store.songName(), "d.mid");
    EXPECT_EQ(store.songPath(), second + "d.mid");
    EXPECT_EQ(store.value(KEY_CURRENT_SONG), second + "d.mid");
    EXPECT_EQ(store.handName(), "both");

    // The book left keeps the hand chosen in it; the new book's file holds nothing of it.
    const QDomElement firstRoot = fileRoot(first);
    EXPECT_EQ(firstRoot.firstChildElement("book").attribute("lastsong"), "a.mid");
    EXPECT_EQ(songOf(firstRoot, "a.mid").attribute("hand"), "left");
    EXPECT_FALSE(QFile::exists(configFile(second)));
    store.storeOnExit();
    // The hand chosen for a.mid in book A must not travel along: an a.mid entry in the file of D
    // would mean the old book's memory was written to the new folder.
    EXPECT_TRUE(songOf(fileRoot(second), "a.mid").isNull());
    EXPECT_EQ(songOf(fileRoot(second), "d.mid").attribute("hand"), "both");

    // Opening a song of the same book again keeps what was chosen since the last write.
    store.changeHand(HAND_RIGHT);
    // The file written just above still says "both" for d.mid, and "right" exists only in memory.
    // Reading the file again on this call would bring back "both".
    store.openSongPath(second + "d.mid");
    EXPECT_EQ(store.handName(), "right");
}

TEST_F(SettingsBooksTest, ChoosingTheSameBookAgainKeepsWhatWasChosenInIt)
{
    const QString book = m_books.addBook("A", {"a.mid", "b.mid"});
    CSettings store(nullptr);
    store.openSongPath(book + "a.mid");
    store.changeHand(HAND_LEFT);
    store.selectSong("b.mid");
    // b.mid is second by name, so a book opened afresh would fall back to a.mid here. The left
    // hand of a.mid has to outlast the repeated choice too.
    pickBook(store, "A");
    EXPECT_EQ(store.songName(), "b.mid") << "the song that was current when the book was chosen";
    store.selectSong("a.mid");
    EXPECT_EQ(store.handName(), "left");
}

TEST_F(SettingsBooksTest, NamesWithSpacesAndOtherScriptsSurviveARestart)
{
    const QString bookName = QString::fromUtf8("Études für Klavier");
    // The name mixes accents, Japanese, an ampersand, angle brackets and both kinds of quotes, so
    // it breaks the XML attribute unless it is escaped, and the file name unless it is encoded
    // properly.
    const QString songName = QString::fromUtf8("Für Elise – 第1番 & \"<Op.>\" 'x'.mid");
    const QString book = m_books.addBook(bookName, {songName, "plain.mid"});
    {
        CSettings store(nullptr);
        store.openSongPath(book + songName);
        EXPECT_EQ(store.bookName(), bookName);
        EXPECT_EQ(store.songName(), songName);
        EXPECT_TRUE(store.songFileNames().contains(songName));
        store.changeHand(HAND_RIGHT);
        store.storeOnExit();
    }
    // The raw bytes are checked besides the parsed document, because parsing undoes the escaping
    // and would also accept another declared encoding.
    const QByteArray text = CTestBooks::readFile(configFile(book));
    EXPECT_TRUE(text.contains(QString::fromUtf8("Für Elise – 第1番 &amp;").toUtf8())) << "UTF-8 on disk";
    EXPECT_EQ(fileRoot(book).firstChildElement("book").attribute("name"), bookName);
    EXPECT_EQ(songOf(fileRoot(book), songName).attribute("hand"), "right");

    CSettings store(nullptr);
    store.restoreLastSong();
    EXPECT_EQ(store.bookName(), bookName);
    EXPECT_EQ(store.songName(), songName);
    EXPECT_EQ(store.handName(), "right");
    EXPECT_EQ(store.value(KEY_CURRENT_SONG), book + songName);
}

TEST_F(SettingsBooksTest, AStoredSongThatIsGoneChangesNothing)
{
    const QString book = m_books.addBook("A", {"a.mid"});
    CSettings store(nullptr);
    store.openSongPath(book + "a.mid");
    const QString missing = book + "gone.mid";
    store.openSongPath(missing);
    EXPECT_EQ(m_log.lines("Warn: "), QStringList{"Warn: File does not exist " + missing});
    EXPECT_EQ(store.songName(), "a.mid");
    EXPECT_EQ(store.value(KEY_CURRENT_SONG), book + "a.mid");

    // Removed while it was current: "CurrentSong" keeps its last value.
    store.setValue(KEY_CURRENT_SONG, QString("earlier"));
    QFile::remove(book + "a.mid");
    store.storeOnExit();
    EXPECT_EQ(store.value(KEY_CURRENT_SONG), "earlier");
}

// The last song deleted since: its book opens at its first song; a book gone too, nothing.
TEST_F(SettingsBooksTest, TheLastSongDeletedOpensItsBook)
{
    const QString book = m_books.addBook("A", {"b.mid", "c.mid"});
    m_books.addBook("Other", {"x.mid"});
    {
        CSettings store(nullptr);
        // The key is set before restoring, as if an earlier session had ended on this song. Only
        // the file is missing, so its folder A still opens, at b.mid, the first by name.
        store.setValue(KEY_CURRENT_SONG, book + "gone.mid");
        store.restoreLastSong();
        EXPECT_EQ(store.bookName(), "A");
        EXPECT_EQ(store.songName(), "b.mid");
        EXPECT_EQ(store.value(KEY_CURRENT_SONG), book + "b.mid");
    }
    {
        CSettings store(nullptr);
        // Here the folder itself is missing. It lies inside A, so the empty names also show that
        // the store does not climb up to the nearest folder that exists.
        store.setValue(KEY_CURRENT_SONG, book + "no book/gone.mid");
        store.restoreLastSong();
        EXPECT_EQ(store.bookName(), "");
        EXPECT_EQ(store.songName(), "");
    }
}

// The window parts hear of each step by signal, in the order they rely on: the book list
// (the side panel selects the book and song from it), then the loaded song and its title,
// then its stored hand and the speed for that hand.
TEST_F(SettingsBooksTest, TheStoreTellsEachStepOfASelectionBySignal)
{
    // The pianist's part is shared by the whole process, so it is reset before the test and again
    // at the end. Otherwise a hand left by another test could make the last check pass by chance.
    pianistPart().reset();
    const QString book = m_books.addBook("Classics", {});
    SmfBuilder smf(96);
    // The song needs real content here because its track name is the title the signal must carry.
    smf.addTrack().trackName(0, "Tune").tempo(0, 500000).noteOn(0, 0, 60, 80).noteOff(96, 0, 60).endOfTrack();
    smf.writeTo(book + "a.mid");
    ASSERT_TRUE(CTestBooks::writeFile(configFile(book), "<keyvane><book>"
                                                        "<song name=\"a.mid\" hand=\"left\">"
                                                        "<hand name=\"left\" speed=\"70\"/></song>"
                                                        "</book></keyvane>"));
    ScoredSongTestRig rig;
    CSettings &store = rig.settings();
    store.setSong(&rig.song());
    QStringList heard;
    // This handler calls back into the store while openSongPath is still running, as the panel
    // does. The steps that follow in the list come out of this nested selection, so the store must
    // bear being re-entered at this point.
    QObject::connect(&store, &CSettings::bookListChanged, [&] {
        heard << "books";
        pickBook(store, "Classics");
    });
    QObject::connect(&store, &CSettings::songLoaded, [&] { heard << "loaded"; });
    QObject::connect(&store, &CSettings::titleChanged,
                     [&](const QString &title) { heard << "title " + title; });
    QObject::connect(&store, &CSettings::handChosen, [&](const QString &hand) {
        // Answering with changeHand is what causes the second "speed 70": the first comes with the
        // song's entry, the second with the hand set here.
        heard << "hand " + hand;
        store.changeHand(HAND_LEFT); // as the panel's radio button does
    });
    QObject::connect(&store, &CSettings::speedChosen,
                     [&](int speed) { heard << "speed " + QString::number(speed); });

    store.openSongPath(book + "a.mid");
    // The hand's speed comes with the song's entry, and again with the change of hand.
    EXPECT_EQ(heard, (QStringList{"books", "loaded", "title Tune", "hand left", "speed 70", "speed 70"}));
    EXPECT_EQ(pianistPart().chosenHand(), HAND_LEFT);
    pianistPart().reset();
}

TEST_F(SettingsBooksTest, TheSongIsLoadedAndPlaysTheStoredHand)
{
    pianistPart().reset();
    const QString book = m_books.addBook("Classics", {"b.mid"});
    SmfBuilder smf(96);
    smf.addTrack().trackName(0, "Tune").tempo(0, 500000).noteOn(0, 0, 60, 80).noteOff(96, 0, 60).endOfTrack();
    smf.writeTo(book + "a.mid");
    ASSERT_TRUE(CTestBooks::writeFile(configFile(book), "<keyvane><book>"
                                                        "<song name=\"a.mid\" hand=\"left\"/>"
                                                        "</book></keyvane>"));
    ScoredSongTestRig rig;
    CSettings &store = rig.settings();
    store.setSong(&rig.song());
    store.openSongPath(book + "a.mid");
    EXPECT_EQ(rig.song().songTitle(), "Tune");
    EXPECT_EQ(pianistPart().chosenHand(), HAND_LEFT);

    store.changeHand(HAND_RIGHT);
    EXPECT_EQ(pianistPart().chosenHand(), HAND_RIGHT);
    store.selectSong("b.mid"); // an empty file: an empty song
    EXPECT_EQ(pianistPart().chosenHand(), HAND_BOTH);
    // The file still says "left" for this song, so getting the right hand back shows that the
    // choice made in this session goes before the stored one. b.mid in between had reset the part
    // to both hands.
    store.selectSong("a.mid");
    EXPECT_EQ(pianistPart().chosenHand(), HAND_RIGHT);
    pianistPart().reset();
}

// Root may write anywhere, so the check runs in a child that drops to "nobody" first.
// A book the user cannot write (the installed songbook) keeps its memory in the user's data
// folder: read first from the file the book came with, then from the user's own copy.
TEST_F(SettingsBooksTest, AReadOnlyBookKeepsItsMemoryInTheUsersDataFolder)
{
    QTemporaryDir home; // the child's home, where its data folder goes
    // A temporary folder is open to its owner only. The child, running as another user, has to
    // create its data folder in here, so everyone gets full access.
    ASSERT_TRUE(QFile::setPermissions(home.path(), QFileDevice::Permissions(0x7777)));
    const QString book = m_books.addBook("Locked", {"a.mid", "b.mid"});
    const QByteArray stored = "<keyvane><book name=\"Locked\" lastsong=\"a.mid\">"
                              "<song name=\"a.mid\" hand=\"left\"/></book></keyvane>";
    ASSERT_TRUE(CTestBooks::writeFile(configFile(book), stored));
    // Without write permission on the folder no file can be created or replaced in it. This comes
    // after the songs and the book's file have been written, and chopped(1) takes off the trailing
    // slash.
    ASSERT_TRUE(QFile::setPermissions(book.chopped(1), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                                           QFile::ExeGroup | QFile::ReadOther |
                                                           QFile::ExeOther));

    // The child cannot report through the test framework, since its results would stay in its own
    // copy of the process. It tells by exit code how far it got, and by the pipe what it saw.
    enum { CHILD_DONE = 0, CANNOT_DROP = 10, STILL_WRITABLE = 11, CANNOT_READ = 12 };
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        close(out[0]);
        std::FILE *log = fdopen(out[1], "w");
        if (geteuid() == 0) {
            const passwd *nobody = getpwnam("nobody");
            // The order matters: the groups have to go first, because after setuid the process no
            // longer has the right to change them.
            if (!nobody || setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 ||
                setuid(nobody->pw_uid) != 0)
                _exit(CANNOT_DROP);
        }
        // This is asked after the change of user, since the answer depends on who asks. If the
        // folder can still be written, the case under test does not arise and the parent skips.
        if (access(QFile::encodeName(book).constData(), W_OK) == 0)
            _exit(STILL_WRITABLE);
        if (access(QFile::encodeName(configFile(book)).constData(), R_OK) != 0)
            _exit(CANNOT_READ);
        setLogOutput(log);
        startupOptions().debugLevel = 1;
        // The data folder is derived from the home folder, so this has to be set before the first
        // store is built.
        qputenv("HOME", QFile::encodeName(home.path()));
        // The settings file too where this user may write it.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home.path());
        {
            CSettings store(nullptr);
            store.openSongPath(book + "a.mid");
            std::fprintf(log, "Hand read: %s\n", store.handName().toUtf8().constData());
            store.changeHand(HAND_RIGHT);
            store.storeOnExit();
            // Changing songs after the write shows that the store remains usable in a book it
            // cannot write to.
            store.selectSong("b.mid");
            std::fprintf(log, "Song now: %s\n", store.songName().toUtf8().constData());
        }
        {
            // A second store has to find "right" in the user's copy, while the book's own file
            // still says "left". Reading only the book's file, or reading it last, would give
            // "left" again.
            CSettings store(nullptr);
            store.openSongPath(book + "a.mid");
            std::fprintf(log, "Hand read again: %s\n", store.handName().toUtf8().constData());
        }
        // _exit runs no destructors, so the child does not delete the temporary folders the parent
        // still uses. It does not flush streams either, so the log has to be flushed by hand.
        std::fflush(log);
        _exit(CHILD_DONE);
    }
    // The parent must close its own writing end, or read would never report the end of the pipe.
    // Reading everything before waitpid also matters, as a child blocked on a full pipe would
    // never exit.
    close(out[1]);
    QByteArray childLog;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        childLog.append(buffer, int(n));
    close(out[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Write permission comes back before the next ASSERT can leave the test, so that the temporary
    // folder can be removed whatever the outcome.
    QFile::setPermissions(book.chopped(1), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    if (WEXITSTATUS(status) == CANNOT_DROP || WEXITSTATUS(status) == STILL_WRITABLE)
        GTEST_SKIP() << "running as root and cannot become the user nobody, or nobody may still write the "
                        "folder: a read-only folder cannot be shown here";
    ASSERT_EQ(WEXITSTATUS(status), CHILD_DONE) << "the user nobody cannot read the test folder";

    QStringList errors;
    for (const QString &line : QString::fromUtf8(childLog).split('\n'))
        if (line.startsWith("Error: "))
            errors << line;
    EXPECT_EQ(errors, QStringList()) << childLog.toStdString();
    EXPECT_TRUE(childLog.contains("Hand read: left\n")) << childLog.toStdString();
    EXPECT_TRUE(childLog.contains("Song now: b.mid\n")) << childLog.toStdString();
    EXPECT_TRUE(childLog.contains("Hand read again: right\n")) << childLog.toStdString();
    EXPECT_EQ(CTestBooks::readFile(configFile(book)), stored) << "the book's own file is never touched";
    const QString kept = home.path() + "/.qttest/share/keyvane/books/Locked/kv.cfg";
    EXPECT_TRUE(CTestBooks::readFile(kept).contains("hand=\"right\"")) << kept.toStdString();
    // Hidden files are listed too, so a leftover temporary or backup file in the locked folder
    // would be noticed.
    EXPECT_EQ(QDir(book).entryList(QDir::Files | QDir::Hidden), (QStringList{"a.mid", "b.mid", "kv.cfg"}));
}

// A song is read from a regular file only: a device, a pipe or a folder named like a
// song would hang the reader or make a system folder a book.
TEST_F(SettingsBooksTest, OnlyARegularFileIsOpenedAsASong)
{
    const QString book = m_books.addBook("Classics", {"a.mid", "d.mid/"});
    const QString other = m_books.addBook("Other");
    // Opening a pipe that has no writer blocks, and /dev/zero never ends, so a store that merely
    // tried to read these would hang the test instead of failing it.
    ASSERT_EQ(mkfifo(QFile::encodeName(book + "fifo.mid").constData(), 0600), 0);
    ASSERT_TRUE(QFile::link("/dev/zero", book + "zero.mid"));
    ASSERT_TRUE(QFile::link(book + "a.mid", other + "link.mid"));
    // Taking /dev/zero for a song would make /dev a book, and a test run as root could then write
    // the book's file there. The state is noted first because only a change counts.
    const bool devFileBefore = QFileInfo::exists("/dev/kv.cfg");

    CSettings store(nullptr);
    ASSERT_TRUE(store.openSongPath(book + "a.mid"));
    const char *refused[] = {"/dev/zero", "fifo.mid", "d.mid", "zero.mid"};
    for (const char *name : refused) {
        SCOPED_TRACE(name);
        const QString path = name[0] == '/' ? QString(name) : book + name;
        // A log of its own for each name keeps the message of an earlier refusal from satisfying
        // the check for this one.
        CCapturedLog log;
        EXPECT_FALSE(store.openSongPath(path));
        // Names inside the book are also tried through selectSong, which must refuse them just as
        // openSongPath does. The absolute path is left out, as it is not a name in this book.
        if (name[0] != '/')
            store.selectSong(name);
        EXPECT_EQ(store.bookName(), "Classics") << "the previous state";
        EXPECT_EQ(store.songName(), "a.mid");
        EXPECT_EQ(store.value(KEY_CURRENT_SONG), book + "a.mid");
        EXPECT_TRUE(log.text().contains("Error: Not a song file")) << log.text().toStdString();
    }
    EXPECT_TRUE(store.openSongPath(other + "link.mid")) << "a link to a song is a song";
    EXPECT_EQ(store.songName(), "link.mid");
    store.storeOnExit();

    // A stored last song that is no file leaves nothing current, and writes nothing.
    store.setValue(KEY_CURRENT_SONG, QString("/dev/zero"));
    {
        CSettings restarted(nullptr);
        restarted.restoreLastSong();
        EXPECT_TRUE(restarted.bookName().isEmpty());
        restarted.storeOnExit();
    }
    EXPECT_EQ(QFileInfo::exists("/dev/kv.cfg"), devFileBefore);
}

// A song opened by name from a folder the pianist never chose as a book (downloads, a
// temporary folder) leaves no file there; once its book is chosen, the memory moves in.
TEST_F(SettingsBooksTest, ABookOnlyNamedKeepsItsMemoryInTheUsersDataFolder)
{
    const QString book = m_books.addBook("Downloads", {"t.mid", "u.mid"});
    const QString apart = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                          "/keyvane/books/Downloads/" + BOOK_CONFIG_FILE_NAME;
    // This path lies outside the temporary folders, so a file from an earlier run may still be
    // there and has to go before the test starts.
    QFile::remove(apart);
    {
        CSettings store(nullptr);
        ASSERT_TRUE(store.openSongPath(book + "t.mid", CSettings::BookChoice::Named)); // a command line
        ASSERT_EQ(store.songName(), "t.mid");
        store.changeHand(HAND_LEFT);
        store.storeOnExit();
    }
    EXPECT_FALSE(QFileInfo::exists(configFile(book))) << "nothing is left in the folder";
    ASSERT_TRUE(QFileInfo::exists(apart));
    {
        CSettings store(nullptr);
        // Restoring after a restart does not count as choosing the book, so the memory is both
        // read from and written to the place apart.
        store.restoreLastSong();
        EXPECT_EQ(store.handName(), "left") << "the memory kept apart is read";
        store.storeOnExit();
    }
    EXPECT_FALSE(QFileInfo::exists(configFile(book))) << "the next start keeps it apart";
    {
        CSettings store(nullptr);
        // Without the second argument the call counts as the pianist's own choice. The left hand
        // is still read from the copy kept apart, and the next write puts it into the book's
        // folder.
        ASSERT_TRUE(store.openSongPath(book + "t.mid")); // File > Open: the pianist's choice
        EXPECT_EQ(store.handName(), "left");
        store.storeOnExit();
    }
    EXPECT_EQ(songOf(fileRoot(book), "t.mid").attribute("hand"), "left") << "the memory moved in";
    QFile::remove(apart);
}
