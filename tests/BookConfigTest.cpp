// SPDX-License-Identifier: GPL-3.0-or-later
#include "BookConfig.h"

#include "BookFolders.h"
#include "GuiTestSupport.h" // readable texts in failure messages

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

#include <gtest/gtest.h>

#include <csignal>
#include <malloc.h>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The document without its comment, on one line.
QString xmlOf(const CBookConfig &config)
{
    QString text = QString::fromUtf8(config.toBytes());
    text.remove(QRegularExpression("<!--[^>]*-->|\\n *"));
    return text;
}

QDomElement parsedRoot(const QByteArray &bytes)
{
    QDomDocument doc;
    // A failed parse can leave the elements read so far in the document. Returning a null element
    // instead gives an empty tag name, so a file cut short fails the comparison with "keyvane".
    if (!doc.setContent(bytes))
        return QDomElement();
    return doc.documentElement();
}

// Attribute order within an element is not fixed; this puts each tag's attributes in
// name order so that written text can be compared line by line.
QString withSortedAttributes(const QString &text)
{
    // Group 1 is the tag name, group 2 all its attributes and group 3 the slash of an empty
    // element. A word character must follow the "<", so comments and closing tags do not match and
    // are copied unchanged.
    static const QRegularExpression tag("<(\\w+)((?:\\s+\\w+=\"[^\"]*\")*)\\s*(/?)>");
    static const QRegularExpression attribute("(\\w+)=\"([^\"]*)\"");
    QString result;
    qsizetype last = 0;
    for (auto m = tag.globalMatch(text); m.hasNext();) {
        const QRegularExpressionMatch match = m.next();
        QStringList attributes;
        for (auto a = attribute.globalMatch(match.captured(2)); a.hasNext();)
            attributes << a.next().captured(0);
        // Each entry is a whole name="value" text, so sorting the entries sorts by name: name="x"
        // hand="y" becomes hand="y" name="x".
        attributes.sort();
        // Copies what lies between the previous tag and this one, which keeps the line breaks and
        // indentation under test.
        result += text.mid(last, match.capturedStart() - last);
        result += '<' + match.captured(1) + (attributes.isEmpty() ? QString() : ' ' + attributes.join(' ')) +
                  match.captured(3) + '>';
        last = match.capturedEnd();
    }
    // The text after the last tag. Without a match, last is still 0 and the whole text comes back
    // as it was.
    return result + text.mid(last);
}

} // namespace

TEST(BookConfigTest, AMissingFileGivesAFreshDocumentWrittenInTheFileFormat)
{
    CTestBooks books;
    const QString file = books.addBook("Classics") + BOOK_CONFIG_FILE_NAME;
    CCapturedLog log;

    CBookConfig config;
    config.read(file);
    EXPECT_TRUE(config.isOpen());
    EXPECT_EQ(config.root().tagName(), "keyvane");
    EXPECT_FALSE(QFile::exists(file)) << "reading writes nothing";

    CConfigElement book = config.findOrAddChild(config.root(), "book", QString());
    book.setAttribute("name", "Classics");
    book.setAttribute("lastsong", "minuet.mid");
    CConfigElement minuet = config.findOrAddChild(book, "song", "minuet.mid");
    minuet.setAttribute("hand", "right");
    config.findOrAddChild(minuet, "hand", "both").setAttribute("speed", 100);
    config.findOrAddChild(minuet, "hand", "right").setAttribute("speed", 76);
    CConfigElement gavotte = config.findOrAddChild(book, "song", "gavotte.kar");
    gavotte.setAttribute("hand", "both");
    config.findOrAddChild(gavotte, "hand", "both").setAttribute("speed", 90);
    ASSERT_TRUE(config.write());

    EXPECT_EQ(withSortedAttributes(QString::fromUtf8(CTestBooks::readFile(file))),
              "<!--Keyvane Configuration file-->\n"
              "<keyvane>\n"
              "    <book lastsong=\"minuet.mid\" name=\"Classics\">\n"
              "        <song hand=\"right\" name=\"minuet.mid\">\n"
              "            <hand name=\"both\" speed=\"100\"/>\n"
              "            <hand name=\"right\" speed=\"76\"/>\n"
              "        </song>\n"
              "        <song hand=\"both\" name=\"gavotte.kar\">\n"
              "            <hand name=\"both\" speed=\"90\"/>\n"
              "        </song>\n"
              "    </book>\n"
              "</keyvane>\n");
    EXPECT_FALSE(QFile::exists(file + BOOK_CONFIG_BACKUP_SUFFIX));
    EXPECT_TRUE(log.lines("Error: ").isEmpty()) << log.text().toStdString();
    EXPECT_EQ(QDir(books.booksFolder() + "Classics").entryList(QDir::Files | QDir::Hidden),
              QStringList{BOOK_CONFIG_FILE_NAME})
        << "no temporary file is left";
}

TEST(BookConfigTest, FindOrAddChildTakesTheFirstMatchAndMergesTheRestIntoIt)
{
    // Each child carries an "id" so that the result can be named; a duplicate's
    // attributes win over the first's, its children follow the first's.
    struct Case
    {
        const char *children;
        const char *tag;
        const char *name;
        const char *resultId; // empty: a new element
        const char *childrenAfter;
    };
    // clang-format off
    const Case cases[] = {
        // An empty name takes every element of the tag; other tags stay.
        {"<book id='1' a='x'/><note id='n'/><book id='2' name='x'/><book id='3'><song name='s'/></book>",
         "book", "", "3",
         "<book a=\"x\" id=\"3\" name=\"x\"><song name=\"s\"/></book><note id=\"n\"/>"},
        // Names are compared exactly; duplicates are merged however far apart they are.
        {"<song id='1' name='a.mid' hand='left'><run n='1'/></song><song id='2' name='b.mid'/>"
         "<song id='3' name='A.mid'/><hand id='h' name='a.mid'/><song id='4' name='a.mid'><run n='2'/></song>",
         "song", "a.mid", "4",
         "<song hand=\"left\" id=\"4\" name=\"a.mid\"><run n=\"1\"/><run n=\"2\"/></song>"
         "<song id=\"2\" name=\"b.mid\"/><song id=\"3\" name=\"A.mid\"/><hand id=\"h\" name=\"a.mid\"/>"},
        // An element without the name does not match a name.
        {"<song id='1'/>", "song", "a.mid", "", "<song id=\"1\"/><song name=\"a.mid\"/>"},
        // None there: appended last, with the name when there is one.
        {"<hand id='1' name='left'/>", "hand", "both", "",
         "<hand id=\"1\" name=\"left\"/><hand name=\"both\"/>"},
        {"", "book", "", "", "<book/>"},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(c.children);
        CBookConfig config;
        config.read(QString()); // no file: a fresh document
        config.readBytes(QString("<keyvane><p>%1</p></keyvane>").arg(c.children).toUtf8());
        CConfigElement parent = config.root().firstChildElement("p");
        ASSERT_FALSE(parent.isNull());

        const CConfigElement result = config.findOrAddChild(parent, c.tag, c.name);
        EXPECT_EQ(result.attribute("id"), c.resultId);
        EXPECT_EQ(result.parentElement(), parent);
        EXPECT_EQ(withSortedAttributes(xmlOf(config)),
                  QString("<keyvane><p>%1</p></keyvane>").arg(c.childrenAfter));
    }

    CBookConfig config;
    config.read(QString());
    const CConfigElement detached = config.findOrAddChild(CConfigElement(), "song", "a.mid");
    EXPECT_TRUE(detached.isNull());
    EXPECT_EQ(detached.attribute("hand", "both"), "both");
}

// A file that the program cannot use is replaced at the next write, and kept beside it.
TEST(BookConfigTest, AFileThatCannotBeUsedIsKeptBeforeItIsReplaced)
{
    struct Case
    {
        const char *what;
        // A byte array and not a plain string, because one case begins with a zero byte: its
        // length has to be given, or the content would end before it starts.
        QByteArray content;
        bool parseError;
        // Separate from parseError, since neither follows from the other: a file with another root
        // parses without error and is still kept, while an empty or blank one is neither an error
        // nor worth keeping.
        bool kept;
        const char *lastSong; // what the document holds after reading
    };
    // clang-format off
    const Case cases[] = {
        {"not XML", QByteArray("\x00\xff\xfe garbage <<", 15), true, true, ""},
        {"another root", "<config><book lastsong=\"x.mid\"/></config>", false, true, ""},
        {"cut short", "<keyvane><book name=\"B\" lastsong=\"a.mid\"/><book name=\"C\"", true, true, "a.mid"},
        {"empty", "", false, false, ""},
        {"only blanks", " \n\t\n", false, false, ""},
        {"one of ours", "<keyvane><book lastsong=\"a.mid\"/></keyvane>", false, false, "a.mid"},
        // A declaration of another encoding is honoured when reading, never written back.
        {"declared Latin-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                             "<keyvane><book lastsong=\"\xe9tude.mid\"/></keyvane>",
         false, false, "\xc3\xa9tude.mid"},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CTestBooks books;
        const QString file = books.addBook("B") + BOOK_CONFIG_FILE_NAME;
        const QString backup = file + BOOK_CONFIG_BACKUP_SUFFIX;
        ASSERT_TRUE(CTestBooks::writeFile(file, c.content));
        // An older backup is already there, so the checks below can tell a backup that was
        // overwritten from one that was left alone.
        ASSERT_TRUE(CTestBooks::writeFile(backup, "an older copy"));
        CCapturedLog log;

        CBookConfig config;
        config.read(file);
        EXPECT_EQ(config.root().tagName(), "keyvane");
        // The file cut short still yields "a.mid", from the book that was complete before the
        // break. Where there is no book, the null element gives an empty string.
        EXPECT_EQ(config.root().firstChildElement("book").attribute("lastsong"),
                  QString::fromUtf8(c.lastSong));
        EXPECT_EQ(log.lines("Error: ").contains("Error: Cannot setContent on XML file"), c.parseError)
            << log.text().toStdString();
        EXPECT_EQ(CTestBooks::readFile(file), c.content) << "reading changes nothing on disk";

        config.findOrAddChild(config.root(), "book", QString()).setAttribute("name", "B");
        ASSERT_TRUE(config.write());
        const QByteArray written = CTestBooks::readFile(file);
        EXPECT_FALSE(written.startsWith("<?xml")) << written.toStdString();
        EXPECT_EQ(parsedRoot(written).tagName(), "keyvane") << written.toStdString();
        EXPECT_EQ(parsedRoot(written).firstChildElement("book").attribute("name"), "B");
        if (QByteArray(c.what) == "declared Latin-1") {
            // The single byte E9 of the Latin-1 input must come back as the two bytes C3 A9, since
            // the output has no declaration and is therefore read as UTF-8.
            EXPECT_TRUE(written.contains("lastsong=\"\xc3\xa9tude.mid\"")) << written.toStdString();
        }

        if (c.kept) {
            // The copy must equal the unusable file byte for byte, and it takes the place of the
            // older backup.
            EXPECT_EQ(CTestBooks::readFile(backup), c.content);
            EXPECT_TRUE(log.text().contains(backup))
                << "where the copy went is logged: " << log.text().toStdString();
        } else {
            EXPECT_EQ(CTestBooks::readFile(backup), "an older copy");
        }

        // Once replaced by a file of ours, later writes keep nothing more.
        ASSERT_TRUE(CTestBooks::writeFile(backup, "after"));
        ASSERT_TRUE(config.write());
        EXPECT_EQ(CTestBooks::readFile(backup), "after");
    }
}

TEST(BookConfigTest, AFileThatCannotBeWrittenIsOneLoggedErrorAndNoFile)
{
    CTestBooks books;
    const QString file = books.root() + "/no such book/" + BOOK_CONFIG_FILE_NAME;
    CCapturedLog log;
    CBookConfig config;
    config.read(file);
    EXPECT_FALSE(config.write());
    // Comparing the whole list demands exactly one error line, with the path in it.
    EXPECT_EQ(log.lines("Error: "), QStringList{"Error: Cannot save xml file " + file});
    EXPECT_FALSE(QFileInfo::exists(file));

    // Nothing read, or closed: nothing to write and no error.
    config.close();
    EXPECT_FALSE(config.isOpen());
    EXPECT_FALSE(config.write());
    // Still the one line from the failed write above: the write after close() returns false
    // without logging.
    EXPECT_EQ(log.lines("Error: ").size(), 1);
}

// A child process writes the file again and again and is killed at some moment; what
// it leaves must always be a whole file, the old one or one of the new ones.
TEST(BookConfigTest, AWriterKilledAtAnyMomentLeavesAWholeFile)
{
    CTestBooks books;
    const QString file = books.addBook("Big") + BOOK_CONFIG_FILE_NAME;
    const int songs = 20000; // a file of about 1.5 MB, so that a write takes a while
    {
        CBookConfig config;
        config.read(file);
        CConfigElement book = config.findOrAddChild(config.root(), "book", QString());
        book.setAttribute("lastsong", "old");
        for (int i = 0; i < songs; ++i) {
            CConfigElement song = book.appendElement("song");
            song.setAttribute("name", QString("song %1.mid").arg(i));
            song.setAttribute("hand", "both");
        }
        ASSERT_TRUE(config.write());
    }

    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            close(ready[0]);
            CBookConfig config;
            config.read(file);
            CConfigElement book = config.root().firstChildElement("book");
            for (int i = 0;; ++i) {
                book.setAttribute("lastsong", QString("round %1 write %2").arg(round).arg(i));
                config.write();
                if (i == 0 && write(ready[1], "w", 1) != 1)
                    _exit(1);
            }
        }
        close(ready[1]);
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the writer has written once";
        close(ready[0]);
        usleep(useconds_t(1000 + (7919 * round) % 40000)); // 1 to 41 ms into the next writes
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));

        const QDomElement root = parsedRoot(CTestBooks::readFile(file));
        ASSERT_EQ(root.tagName(), "keyvane");
        const QDomElement book = root.firstChildElement("book");
        EXPECT_TRUE(book.attribute("lastsong") == "old" || book.attribute("lastsong").startsWith("round "))
            << book.attribute("lastsong").toStdString();
        EXPECT_EQ(book.elementsByTagName("song").size(), songs);
        EXPECT_EQ(book.lastChildElement("song").attribute("name"), QString("song %1.mid").arg(songs - 1));
    }
}

// Files beyond what the format needs (made by hand, by another program, or on purpose)
// are read as far as they are sound, kept beside the new file, and never written back
// bloated.
TEST(BookConfigTest, AFileBeyondTheBoundsIsReadInPartAndKept)
{
    const QByteArray deep = QByteArray("<x>").repeated(20000) + QByteArray("</x>").repeated(20000);
    QByteArray large = CTestBooks::practisedBook(50, MAX_BOOK_CONFIG_BYTES + 1024 * 1024);
    struct Case
    {
        const char *what;
        QByteArray content;
        const char *logged; // a part of the error logged
        int songsRead;      // -1: some, not all
    };
    const Case cases[] = {
        {"deep",
         "<keyvane><book lastsong=\"a.mid\"><song name=\"a.mid\">" + deep +
             "</song><song name=\"b.mid\"/></book></keyvane>",
         "nests elements deeper than 16 levels", 2},
        {"large", large, "is larger than 32 MB", -1},
        {"entities",
         "<!DOCTYPE keyvane [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">]>"
         "<keyvane><book lastsong=\"&a;&a;&a;&a;&a;&a;&a;&a;\"/></keyvane>",
         "Cannot setContent on XML file", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CTestBooks books;
        const QString file = books.addBook("B") + BOOK_CONFIG_FILE_NAME;
        const QString backup = file + BOOK_CONFIG_BACKUP_SUFFIX;
        ASSERT_TRUE(CTestBooks::writeFile(file, c.content));
        CCapturedLog log;

        CBookConfig config;
        config.read(file);
        EXPECT_TRUE(log.text().contains(c.logged)) << log.text().toStdString();
        const CConfigElement book = config.findOrAddChild(config.root(), "book", QString());
        int songs = 0;
        for (CConfigElement s = book.firstChildElement("song"); !s.isNull(); s = s.nextSiblingElement("song"))
            songs++;
        if (c.songsRead >= 0) {
            EXPECT_EQ(songs, c.songsRead);
        } else {
            EXPECT_GT(songs, 1000) << "the book starts from what could be read";
        }

        ASSERT_TRUE(config.write());
        EXPECT_TRUE(CTestBooks::readFile(backup) == c.content) << "the file is kept as it was";
        const QByteArray written = CTestBooks::readFile(file);
        EXPECT_LE(written.size(), std::max<qint64>(1024, MAX_BOOK_CONFIG_BYTES));
        if (QByteArray(c.what) == "deep") {
            EXPECT_LT(written.size(), 4096) << written.left(2000).toStdString();
        }

        // What was written reads back whole, with nothing more to complain about.
        CCapturedLog again;
        CBookConfig reread;
        reread.read(file);
        EXPECT_FALSE(reread.keepsOldFile()) << again.text().toStdString();
        EXPECT_EQ(reread.toBytes(), written);
    }
}

// The tree kept for a file is a small multiple of its size: a book of many songs and
// runs costs little more memory than it takes on disk.
TEST(BookConfigTest, ReadingABookTakesASmallMultipleOfItsSize)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps no statistics that mallinfo2 reports";
#else
    CTestBooks books;
    const QString file = books.addBook("B") + BOOK_CONFIG_FILE_NAME;
    const QByteArray text = CTestBooks::practisedBook(50, 8 * 1024 * 1024);
    ASSERT_TRUE(CTestBooks::writeFile(file, text));

    const size_t before = mallinfo2().uordblks;
    auto config = std::make_unique<CBookConfig>();
    config->read(file);
    const size_t held = mallinfo2().uordblks - before;
    EXPECT_LT(double(held), 4.0 * double(text.size())) << held << " bytes held for a file of " << text.size();
    EXPECT_EQ(config->toBytes(), text) << "and the file is written back as it was";
#endif
}
