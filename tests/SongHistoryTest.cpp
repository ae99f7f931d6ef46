// SPDX-License-Identifier: GPL-3.0-or-later
// The history of finished runs in the book's "kv.cfg": what a run element holds, the
// limit per hand, the previous and the best run, files without a history and with a
// damaged one, and runs of the real engine recorded one after the other.
#include "SongHistory.h"

#include "RunSummary.h"

#include "BookFolders.h"
#include "Chord.h"
#include "Conductor.h"
#include "Settings.h"
#include "SmfBuilder.h"
#include "Song.h"
#include "SongTestRig.h"
#include "StavePlacement.h"

#include <QDomDocument>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// One fixed morning plus whole minutes, so a run's date alone tells which run a test got back:
// at(0) is 10:00 and at(69) is 11:09. No seconds are involved, so a date written to the second
// loses nothing.
QDateTime at(int minute)
{
    return QDateTime(QDate(2026, 12, 24), QTime(10, 0)).addSecs(60 * minute);
}

// Makes a run whose date, time and counts all follow from the minute, so two runs of different
// minutes never hold the same figures. run(1, HAND_BOTH, 84) lasts 1000 ms with 11 right notes in
// the right hand. The field notesRight is left as CRunRecord sets it, which the tests below rely
// on as "unknown".
CRunRecord run(int minute, int hand, int accuracy, int mode = MODE_FOLLOW, int speed = 100)
{
    CRunRecord r;
    r.when = at(minute);
    r.mode = mode;
    r.hand = hand;
    r.speed = speed;
    r.accuracy = accuracy;
    r.ms = 1000 * minute;
    // The order is right, wrong, late, missed. Only the first figure varies with the minute; the
    // faults stay equal, so runs of equal accuracy tie on their faults too unless a test changes
    // them.
    r.counts.hand(HAND_RIGHT) = CHandCounts{10 + minute, 1, 2, 3};
    // The right hand's counts are filled whichever hand is asked for, the left hand's only for a
    // run of both hands. There the missed notes carry the minute, so swapped hands or fields would
    // show.
    if (hand == HAND_BOTH)
        r.counts.hand(HAND_LEFT) = CHandCounts{5, 0, 1, minute};
    return r;
}

// A song element inside a live configuration tree. The configuration is a member declared before
// the element, so it is built first and outlives the handle that points into it.
struct SongDocument
{
    SongDocument()
    {
        // One attribute only: the read-back test counts the song's attributes to see that adding
        // runs puts none on the song itself.
        song = config.root().appendElement("song");
        song.setAttribute("name", "a.mid");
    }
    CBookConfig config;
    CConfigElement song;
};

// The two runs differ in mode, hand and speed, so a field that was dropped or replaced by a
// default shows up. They are expected back in the order they were added.
TEST(SongHistory, ARunReadsBackAsItWasWritten)
{
    SongDocument d;
    const CRunRecord both = run(1, HAND_BOTH, 84, MODE_PLAY_ALONG, 76);
    const CRunRecord left = run(2, HAND_LEFT, 60);
    CSongHistory::add(d.song, both);
    CSongHistory::add(d.song, left);

    const QVector<CRunRecord> runs = CSongHistory::read(d.song);
    // An assert, not an expect: the lines below index the vector and must not run when a record is
    // missing.
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs[0].when, both.when);
    EXPECT_EQ(runs[0].mode, MODE_PLAY_ALONG);
    EXPECT_EQ(runs[0].hand, HAND_BOTH);
    EXPECT_EQ(runs[0].speed, 76);
    EXPECT_EQ(runs[0].accuracy, 84);
    EXPECT_EQ(runs[0].ms, 1000);
    EXPECT_EQ(runs[0].counts.hand(HAND_RIGHT), both.counts.hand(HAND_RIGHT));
    EXPECT_EQ(runs[0].counts.hand(HAND_LEFT), both.counts.hand(HAND_LEFT));
    EXPECT_EQ(runs[1].hand, HAND_LEFT);
    // The song's own attributes and children are not touched.
    EXPECT_EQ(d.song.attributes().size(), 1);
    // Runs go in as elements of their own kind; a hand element here would be taken for the song's
    // stored speed of that hand.
    EXPECT_TRUE(d.song.firstChildElement("hand").isNull());
}

// The limit is counted for each hand by itself. Of 63 runs added, 53 stay: all three of the left
// hand and the newest fifty of the right.
TEST(SongHistory, SixtyRunsOfAHandKeepTheLastFiftyAndLeaveTheOtherHandAlone)
{
    SongDocument d;
    // The left hand's runs are the oldest of all, at minutes 0 to 2, so a limit shared by both
    // hands would drop them first.
    for (int i = 0; i < 3; i++)
        CSongHistory::add(d.song, run(i, HAND_LEFT, 50));
    for (int i = 0; i < 60; i++)
        CSongHistory::add(d.song, run(10 + i, HAND_RIGHT, 50));

    const QVector<CRunRecord> runs = CSongHistory::read(d.song);
    int left = 0;
    int right = 0;
    // The conditional yields one of the two counters itself, so the increment lands on it.
    // Whatever is not a left hand run counts as right, which holds because only these two hands
    // were added.
    for (const CRunRecord &r : runs)
        (r.hand == HAND_LEFT ? left : right)++;
    EXPECT_EQ(left, 3);
    EXPECT_EQ(right, CSongHistory::MAX_RUNS_PER_HAND);
    // The newest run is last: the loop ended with i = 59, which is minute 10 + 59 = 69.
    EXPECT_EQ(runs.last().when, at(69));
    // The oldest ten of the right hand went.
    for (const CRunRecord &r : runs) {
        if (r.hand == HAND_RIGHT) {
            // The right hand's runs began at minute 10; with ten of sixty gone, minutes 20 to 69
            // remain.
            EXPECT_GE(r.when, at(20));
        }
    }
}

// The best includes the run just played: a new best is the best at once.
TEST(SongHistory, PreviousAndBestAreOfTheSameModeHandAndSpeed)
{
    // The last run of each list stands for the one just played. Its mode, hand and speed decide
    // which of the others count, and the expected records are named by their minute.
    struct Case
    {
        const char *what;
        std::vector<CRunRecord> runs;
        int previousMinute; // -1: none
        int bestMinute;     // -1: none
    };
    // Same accuracy as its rivals at minutes 1 and 4, with no wrong note where they have one; late
    // and missed notes are equal. That single difference has to decide the tie.
    CRunRecord fewerFaults = run(3, HAND_RIGHT, 70);
    fewerFaults.counts.hand(HAND_RIGHT).wrong = 0;
    // In "other kinds do not count" the run just played is minute 6: right hand, follow mode,
    // speed 100. Minutes 1 and 5 differ in hand, 2 in mode and 3 in speed, so minute 4 is the
    // previous run although 5 lies between, and its 50 beats the 40 just played. On a full tie the
    // earlier run stays best.
    const Case cases[] = {
        {"no runs", {}, -1, -1},
        {"a first run", {run(1, HAND_RIGHT, 50)}, -1, 1},
        {"two runs", {run(1, HAND_RIGHT, 90), run(2, HAND_RIGHT, 50)}, 1, 1},
        {"the run just played is best", {run(1, HAND_RIGHT, 50), run(2, HAND_RIGHT, 80)}, 1, 2},
        {"as good as the best is no new best", {run(1, HAND_RIGHT, 80), run(2, HAND_RIGHT, 80)}, 1, 1},
        {"best is not the previous",
         {run(1, HAND_RIGHT, 90), run(2, HAND_RIGHT, 40), run(3, HAND_RIGHT, 60)},
         2,
         1},
        {"other kinds do not count",
         {run(1, HAND_LEFT, 99), run(2, HAND_RIGHT, 99, MODE_PLAY_ALONG),
          run(3, HAND_RIGHT, 99, MODE_FOLLOW, 80), run(4, HAND_RIGHT, 50), run(5, HAND_BOTH, 99),
          run(6, HAND_RIGHT, 40)},
         4,
         4},
        {"equal accuracy: fewer faults",
         {run(1, HAND_RIGHT, 70), fewerFaults, run(4, HAND_RIGHT, 70), run(5, HAND_RIGHT, 10)},
         4,
         3},
    };
    for (const Case &c : cases) {
        // What previous() and best() return are pointers, so the vector they were given has to
        // stay alive and unchanged while the results are looked at.
        const QVector<CRunRecord> runs(c.runs.begin(), c.runs.end());
        const CRunRecord *previous = CSongHistory::previous(runs);
        const CRunRecord *best = CSongHistory::best(runs);
        if (c.previousMinute < 0) {
            EXPECT_EQ(previous, nullptr) << c.what;
        } else {
            // Stops the test here, because the next line reads through the pointer.
            ASSERT_NE(previous, nullptr) << c.what;
            EXPECT_EQ(previous->when, at(c.previousMinute)) << c.what;
        }
        if (c.bestMinute < 0) {
            EXPECT_EQ(best, nullptr) << c.what;
        } else {
            ASSERT_NE(best, nullptr) << c.what;
            EXPECT_EQ(best->when, at(c.bestMinute)) << c.what;
        }
    }
}

// The summary shows the share of right notes beside the rating, and marks the run just
// played when it beat every earlier run of its kind.
TEST(SongHistory, TheSummaryMarksANewBestAndShowsTheShareOfRightNotes)
{
    // The heading is the only cell of the first row. The last row is either one fixed cell or,
    // with nullptr, the figures of an earlier best run.
    struct Case
    {
        const char *what;
        std::vector<CRunRecord> runs;
        const char *heading;
        const char *lastRow; // nullptr: the best's figures
    };
    const Case cases[] = {
        {"a first run", {run(1, HAND_RIGHT, 50)}, "This run", "Best: this run"},
        {"a new best",
         {run(1, HAND_RIGHT, 50), run(2, HAND_RIGHT, 80)},
         "This run: a new best!",
         "Best: this run"},
        {"an earlier best", {run(1, HAND_RIGHT, 90), run(2, HAND_RIGHT, 80)}, "This run", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QVector<CRunRecord> runs(c.runs.begin(), c.runs.end());
        // Only the run just played gets a share of right notes. The earlier runs keep it unknown,
        // which the last check of this test needs. It is set before best() is called, so the
        // pointers are taken from the finished list.
        runs.last().notesRight = 96;
        const CRunRecord *best = CSongHistory::best(runs);
        CRunSummary summary;
        // The last argument compares addresses, not figures: it is true when best() picked the
        // very element at the end of the list. An equal but earlier run would give false.
        summary.show("Song", runs.last(), CSongHistory::previous(runs), best, best == &runs.last());
        const QVector<QStringList> &rows = summary.rows();
        // At least a heading, the figures of this run and something about the best; the rows are
        // indexed below.
        ASSERT_GE(rows.size(), 3);
        EXPECT_EQ(rows[0], QStringList({c.heading}));
        // A first run is the best of its kind, so the flag passed to show() is true for it, yet it
        // beat nothing: neither the heading nor isNewBest() may call it a new best.
        EXPECT_EQ(summary.isNewBest(), QString(c.heading).contains("best"));
        // A row of figures has one cell per column of the header, which makes the fixed columns 5
        // and 6 below valid to read.
        ASSERT_EQ(rows[1].size(), CRunSummary::header().size());
        EXPECT_EQ(CRunSummary::header()[5], "Notes right");
        EXPECT_EQ(rows[1][5], "96 %");
        EXPECT_EQ(rows[1][6], QStringLiteral("%1 %").arg(runs.last().accuracy));
        if (c.lastRow) {
            EXPECT_EQ(rows.last(), QStringList({c.lastRow}));
        } else {
            // An earlier best takes two rows, a heading that starts with "Best (" and then its
            // figures.
            EXPECT_TRUE(rows[rows.size() - 2][0].startsWith("Best ("))
                << rows[rows.size() - 2][0].toStdString();
            // The best here is the run at minute 1, which never got a share, so the cell shows a
            // dash rather than a made-up percentage.
            EXPECT_EQ(rows.last()[5], "-") << "a run kept before the share was";
        }
    }
}

// The share of right notes came after the first runs were kept: a run without it, or
// with a value this program never writes, is read with the share unknown, not lost.
TEST(SongHistory, NotesRightIsKeptAndReadsAsUnknownWhereMissing)
{
    // The attribute's text as it stands in the file. nullptr leaves the attribute out, while an
    // empty text writes it without a value; both must read as -1.
    struct Case
    {
        const char *attribute; // nullptr: none
        int notesRight;
    };
    // Both ends of the range, 0 and 100, are real values. 0 in particular must not be mistaken for
    // "unknown", and 101 is just outside.
    const Case cases[] = {{"93", 93},  {"0", 0},  {"100", 100}, {nullptr, -1},
                          {"101", -1}, {"x", -1}, {"", -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.attribute ? c.attribute : "(none)");
        const QString extra = c.attribute ? QStringLiteral(" notesRight='%1'").arg(c.attribute) : QString();
        CBookConfig config;
        // The run is valid in everything else, so the outcome depends on notesRight alone. A run
        // of the right hand needs no counts for the left.
        config.readBytes(QStringLiteral("<keyvane><song name='a.mid'><run date='2026-12-24T10:00:00' "
                                        "mode='follow' hand='right' speed='100' accuracy='50' time='1'%1>"
                                        "<counts hand='right' right='1' wrong='0' late='0' missed='0'/>"
                                        "</run></song></keyvane>")
                             .arg(extra)
                             .toUtf8());
        const QVector<CRunRecord> runs = CSongHistory::read(config.root().firstChildElement("song"));
        // An unusable share costs only the share: the run itself has to be there still.
        ASSERT_EQ(runs.size(), 1);
        EXPECT_EQ(runs[0].notesRight, c.notesRight);
    }

    SongDocument d;
    CRunStats stats;
    // Six right, one wrong, three late, none missed. Late notes count towards the share, so it is
    // 6 + 3 of 10, or 90.
    stats.hand(HAND_RIGHT) = CHandCounts{6, 1, 3, 0};
    const CRunRecord played = CSongHistory::record(stats, MODE_FOLLOW, HAND_RIGHT, 0.7f, 0.05f, at(1));
    EXPECT_EQ(played.notesRight, 90); // 9 of 10
    CSongHistory::add(d.song, played);
    // Looks at the element itself, so that a mistake made alike in writing and reading can't
    // cancel out.
    EXPECT_EQ(d.song.firstChildElement("run").attribute("notesRight"), "90");
    ASSERT_EQ(CSongHistory::read(d.song).size(), 1);
    EXPECT_EQ(CSongHistory::read(d.song)[0].notesRight, 90);
    // Unknown is not written at all.
    CRunRecord unknown = run(2, HAND_LEFT, 50);
    // run() never sets the share. The new element is appended after the first one, so the last run
    // element is the one to look at.
    CSongHistory::add(d.song, unknown);
    EXPECT_FALSE(d.song.lastChildElement("run").hasAttribute("notesRight"));
}

// Apart from the empty element, each text has a single flaw: the date, the mode, an accuracy above
// 100, a negative count, a missing hand or a speed that is no number. One flaw is enough to leave
// the whole run out.
TEST(SongHistory, DamagedRunsArePassedOver)
{
    const char *damaged[] = {
        "<run/>",
        "<run date='yesterday' mode='follow' hand='right' speed='100' accuracy='50' time='1'>"
        "<counts hand='right' right='1' wrong='0' late='0' missed='0'/></run>",
        "<run date='2026-12-24T10:00:00' mode='dance' hand='right' speed='100' accuracy='50' time='1'>"
        "<counts hand='right' right='1' wrong='0' late='0' missed='0'/></run>",
        "<run date='2026-12-24T10:00:00' mode='follow' hand='right' speed='100' accuracy='150' time='1'>"
        "<counts hand='right' right='1' wrong='0' late='0' missed='0'/></run>",
        "<run date='2026-12-24T10:00:00' mode='follow' hand='right' speed='100' accuracy='50' time='1'>"
        "<counts hand='right' right='-1' wrong='0' late='0' missed='0'/></run>",
        "<run date='2026-12-24T10:00:00' mode='follow' hand='both' speed='100' accuracy='50' time='1'>"
        "<counts hand='right' right='1' wrong='0' late='0' missed='0'/></run>", // no left counts
        "<run date='2026-12-24T10:00:00' mode='follow' hand='right' speed='x' accuracy='50' time='1'>"
        "<counts hand='right' right='1' wrong='0' late='0' missed='0'/></run>",
    };
    for (const char *text : damaged) {
        CBookConfig config;
        config.readBytes(
            QStringLiteral("<keyvane><song name='a.mid'>%1</song></keyvane>").arg(text).toUtf8());
        const CConfigElement song = config.root().firstChildElement("song");
        // Makes sure the document itself was read, so that a missing run is due to the run's flaw
        // and not to broken XML.
        ASSERT_FALSE(song.isNull()) << text;
        // A good run is added beside the damaged one, so reading must skip the damaged element and
        // go on to the next instead of stopping at it.
        CSongHistory::add(song, run(5, HAND_RIGHT, 70));
        const QVector<CRunRecord> runs = CSongHistory::read(song);
        ASSERT_EQ(runs.size(), 1) << text;
        EXPECT_EQ(runs[0].when, at(5)) << text;
        // Kept in the file: nothing the pianist saved is thrown away.
        int elements = 0;
        // Counts the elements directly, because read() hides the damaged one. The damaged run and
        // the added one make two.
        for (CConfigElement e = song.firstChildElement("run"); !e.isNull(); e = e.nextSiblingElement("run"))
            elements++;
        EXPECT_EQ(elements, 2) << text;
    }
}

// Hand-edited or merged files: runs go in date order among the song's other children,
// runs of one date keep their order and a run without a readable date goes first.
TEST(SongHistory, SortByDateOrdersTheRunsInTheirOwnPlaces)
{
    struct Case
    {
        // A letter after the digit tells two runs of the same minute apart: "2a" and "2b" have
        // equal dates but different ids.
        const char *children; // "h" a hand element, a run by its minute, "x" a run without a date
        const char *sorted;
    };
    // In "2 h 1 h 3" the first and third places swap their runs while both hand elements stay
    // second and fourth. In "2 x 1" the run without a readable date moves to the front and the
    // others follow by date.
    const Case cases[] = {
        {"1 2 3", "1 2 3"},     {"3 1 2", "1 2 3"}, {"2 h 1 h 3", "1 h 2 h 3"},
        {"2a 1 2b", "1 2a 2b"}, {"2 x 1", "x 1 2"}, {"h", "h"},
    };
    for (const Case &c : cases) {
        SongDocument doc;
        for (const QString &item : QString(c.children).split(' ')) {
            CConfigElement e = doc.song.appendElement(item == "h" ? "hand" : "run");
            // The id plays no part in the order; it only lets the test read the result back.
            e.setAttribute("id", item);
            // Only the first character is the minute, so the cases must keep to single digits.
            if (item != "h" && item != "x")
                e.setAttribute("date", at(item.left(1).toInt()).toString("yyyy-MM-ddTHH:mm:ss"));
            // The attribute is present but can't be parsed as a date.
            if (item == "x")
                e.setAttribute("date", "yesterday");
        }
        CSongHistory::sortByDate(doc.song);
        QStringList order;
        for (CConfigElement e = doc.song.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
            order << e.attribute("id");
        EXPECT_EQ(order.join(' ').toStdString(), c.sorted) << c.children;
        // The handles still walk the tree both ways after the move.
        QStringList backwards;
        for (CConfigElement e = doc.song.lastChildElement(); !e.isNull(); e = e.previousSiblingElement())
            backwards.prepend(e.attribute("id"));
        EXPECT_EQ(backwards, order) << c.children;
    }
}

// Elements and their attributes in document order, attributes sorted: the writer's
// attribute order is not fixed.
std::string canonical(const QDomElement &element)
{
    // Each attribute becomes "name=value" and the list is sorted, so speed before name or name
    // before speed gives the same text.
    QStringList attributes;
    const QDomNamedNodeMap map = element.attributes();
    for (int i = 0; i < map.count(); i++)
        attributes << map.item(i).nodeName() + "=" + map.item(i).nodeValue();
    attributes.sort();
    std::string text = "<" + element.tagName().toStdString() + " " + attributes.join(' ').toStdString() + ">";
    // Only child elements are followed. Comments, indentation and text are left out, so two files
    // that differ in these alone compare as equal; the order of elements still counts.
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        text += canonical(child);
    return text + "</>";
}

// A file that can't be parsed gives a plain sentence instead of a tag, so it can never equal the
// text of a good file and the failure message says why.
std::string canonical(const QByteArray &file)
{
    QDomDocument doc;
    if (!doc.setContent(file))
        return "not well-formed";
    return canonical(doc.documentElement());
}

// Every test gets a fresh book folder with two songs and a settings folder of its own, so what one
// test stores can't reach the next or the user's real settings.
class SongHistoryBooks : public testing::Test
{
protected:
    void SetUp() override
    {
        // This and the path below hold for the whole process and must be set before the first
        // CSettings is made: QSettings::setPath() has no effect on objects that exist already.
        QStandardPaths::setTestModeEnabled(true);
        ASSERT_TRUE(m_config.isValid());
        ASSERT_TRUE(m_books.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_config.path());
        // The path comes back ready to have a file name appended; configFile() and the tests join
        // it without adding a separator.
        m_book = m_books.addBook("Classics", {"minuet.mid", "gavotte.kar"});
    }
    QString configFile() const { return m_book + BOOK_CONFIG_FILE_NAME; }

    QTemporaryDir m_config;
    CTestBooks m_books;
    QString m_book;
};

// Written as the program writes it before any run was kept.
const char TODAYS_FILE[] = "<!--Keyvane Coniguration file-->\n"
                           "<keyvane>\n"
                           "    <book name=\"Classics\" lastsong=\"minuet.mid\">\n"
                           "        <song name=\"minuet.mid\" hand=\"right\">\n"
                           "            <hand name=\"both\" speed=\"100\"/>\n"
                           "            <hand name=\"right\" speed=\"76\"/>\n"
                           "        </song>\n"
                           "        <song name=\"gavotte.kar\" hand=\"both\">\n"
                           "            <hand name=\"both\" speed=\"90\"/>\n"
                           "        </song>\n"
                           "    </book>\n"
                           "</keyvane>\n";

// Each CSettings stands for one run of the program. The first only opens and stores, the second
// adds runs and ends without storing, the third reads what is left in the file.
TEST_F(SongHistoryBooks, TodaysFileReadsUnchangedAndKeepsItsHistoryAcrossARestart)
{
    ASSERT_TRUE(CTestBooks::writeFile(configFile(), TODAYS_FILE));
    {
        CSettings store(nullptr);
        store.openSongPath(m_book + "minuet.mid");
        EXPECT_EQ(store.songName(), "minuet.mid");
        EXPECT_EQ(store.handName(), "right");
        EXPECT_TRUE(store.songHistory().isEmpty());
        store.storeOnExit();
    }
    // Compared in canonical form, since attribute order and layout may change when the file is
    // saved. An empty history must not leave any new element behind.
    EXPECT_EQ(canonical(CTestBooks::readFile(configFile())), canonical(TODAYS_FILE)) << "no run: as it was";

    {
        // storeOnExit() is not called in this block, so the runs can only reach the file through
        // addRun() itself.
        CSettings store(nullptr);
        store.openSongPath(m_book + "minuet.mid");
        store.addRun(run(1, HAND_RIGHT, 80));
        store.addRun(run(2, HAND_RIGHT, 90));
    }
    // Written at once: the program ended without storing anything.
    CSettings store(nullptr);
    // A new object has nothing in memory from the blocks above, so everything it reports comes
    // from the file.
    store.openSongPath(m_book + "minuet.mid");
    EXPECT_EQ(store.handName(), "right");
    const QVector<CRunRecord> runs = store.songHistory();
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs[1].accuracy, 90);
    // What the book's reader stores is where it was.
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(CTestBooks::readFile(configFile())));
    const QDomElement song = doc.documentElement().firstChildElement("book").firstChildElement("song");
    EXPECT_EQ(song.attribute("name"), "minuet.mid");
    EXPECT_EQ(song.attribute("hand"), "right");
    // The two hand elements keep both their order and their speeds: "both" at 100 first, then
    // "right" at 76.
    EXPECT_EQ(song.firstChildElement("hand").attribute("speed"), "100");
    EXPECT_EQ(song.firstChildElement("hand").nextSiblingElement("hand").attribute("speed"), "76");
    EXPECT_EQ(song.elementsByTagName("run").count(), 2);

    // The history belongs to a song, not to the book: the other song in the same file has none.
    store.selectSong("gavotte.kar");
    EXPECT_TRUE(store.songHistory().isEmpty());
}

TEST_F(SongHistoryBooks, ADamagedHistoryStillOpensItsSongs)
{
    QByteArray text(TODAYS_FILE);
    // Adds a run with an impossible month and day and empty counts, and one that holds only text.
    // The file stays well-formed XML, so only the history is damaged and the song with its hands
    // must still be found.
    text.replace("<hand name=\"right\" speed=\"76\"/>",
                 "<hand name=\"right\" speed=\"76\"/><run date=\"2026-13-45\" mode=\"follow\"><counts/></run>"
                 "<run>text</run>");
    ASSERT_TRUE(CTestBooks::writeFile(configFile(), text));
    CSettings store(nullptr);
    store.openSongPath(m_book + "minuet.mid");
    EXPECT_EQ(store.songName(), "minuet.mid");
    EXPECT_EQ(store.handName(), "right");
    EXPECT_TRUE(store.songHistory().isEmpty());
    // The damaged elements must not hinder a new run, and they don't count in the history: its
    // size goes from 0 to 1.
    store.addRun(run(1, HAND_RIGHT, 80));
    EXPECT_EQ(store.songHistory().size(), 1);
    store.selectSong("gavotte.kar");
    EXPECT_EQ(store.songName(), "gavotte.kar");
    EXPECT_EQ(store.handName(), "both");
}

// Plays a short song twice through the engine and records both runs as the program would, so the
// counts and the accuracy come from playing instead of from made-up figures.
TEST(SongHistoryRuns, TwoRunsOfTheEngineGivePreviousAndBest)
{
    // The chosen part and the key signature are not held by the rig, so they are set here before
    // it is made; a value left by an earlier test would change which notes belong to which hand.
    pianistPart().reset();
    CStavePlacement::setKeySignature(0);
    SongTestRig rig;
    SongTimeline conductor;
    // 500000 microseconds a quarter is 120 beats a minute, and the 2 is the power of two for the
    // lower figure: 4/4. At 96 ticks a quarter the three notes fall on successive beats, starting
    // one beat in.
    conductor.tempo(0, 500000).timeSignature(0, 4, 2);
    SongTimeline part;
    part.note(96, 0, 60, 48).note(192, 0, 62, 48).note(288, 0, 64, 48).end(400);
    SmfBuilder smf(96);
    conductor.writeTo(smf.addTrack());
    part.writeTo(smf.addTrack());
    rig.open(smf);
    rig.song().chooseMode(MODE_FOLLOW);

    SongDocument d;
    // The first run plays every note, the second only the first: the rest comes late.
    for (int attempt = 0; attempt < 2; attempt++) {
        rig.song().restartPlaying();
        for (int note : {60, 62, 64}) {
            // A key is pressed only once the song has come to the state where it waits for the
            // note. If that never happens the assert ends the test instead of letting it press at
            // the wrong time.
            ASSERT_TRUE(rig.runUntil([&] { return rig.song().followState() == 2; }, 5000));
            // The second time round, the pause before 62 and 64 makes these two late. The first
            // note is pressed without delay in both runs.
            if (attempt == 1 && note != 60)
                rig.run(1000);
            rig.press(note);
            rig.release(note);
        }
        bool finished = false;
        // The flag holds on to the answer: once a finished run was taken, takeFinishedRun() is not
        // asked again and the condition stays true.
        ASSERT_TRUE(rig.runUntil([&] { return finished = finished || rig.song().takeFinishedRun(); }));
        // Has to come before accuracy() is read below, so that the figure covers the run that just
        // ended.
        rig.song().rating().calculate();
        CSongHistory::add(d.song, CSongHistory::record(rig.song().runStats(), MODE_FOLLOW, HAND_BOTH, 1.0f,
                                                       rig.song().rating().accuracy(), at(attempt)));
    }
    const QVector<CRunRecord> runs = CSongHistory::read(d.song);
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs[0].counts.hand(HAND_RIGHT), (CHandCounts{3, 0, 0, 0}));
    // One note in time and two late, none wrong or missed: a late note is neither a fault of pitch
    // nor lost.
    EXPECT_EQ(runs[1].counts.hand(HAND_RIGHT), (CHandCounts{1, 0, 2, 0}));
    // Only the order of the two figures matters here, so the test does not depend on how exactly
    // the rating weighs a late note.
    EXPECT_GT(runs[0].accuracy, runs[1].accuracy);
    ASSERT_NE(CSongHistory::previous(runs), nullptr);
    EXPECT_EQ(CSongHistory::previous(runs)->when, at(0));
    // The second run is worse, so the first is both the previous and the best.
    EXPECT_EQ(CSongHistory::best(runs)->when, at(0));
}

} // namespace
