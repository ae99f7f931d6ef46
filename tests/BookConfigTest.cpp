// SPDX-License-Identifier: GPL-3.0-or-later
#include "BookConfig.h"

#include "BookFolders.h"
#include "GuiTestSupport.h" // readable texts in failure messages

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Puts CBookConfig through reading, changing and writing files in book folders made by CTestBooks,
// with CCapturedLog catching the error lines. A typical case reads a path, changes the tree
// through findOrAddChild and setAttribute, writes, and then compares the bytes on disk with the
// expected text. The helpers here turn nodes and bytes into a form that can be compared, because
// attribute order is not fixed and a damaged file still gives a partial tree. The last case needs
// a second process: a forked writer is killed in the middle of its work and the parent inspects
// what is left.
QString xmlOf(const QDomNode &node)
{
    QString text;
    QTextStream stream(&text);
    // An indent of -1 makes Qt add no white space or line breaks, so the result can be compared
    // with the one-line strings in the case tables.
    node.save(stream, -1);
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
    // The book folder exists but its configuration file does not, so everything in the final text
    // comes from the fresh document and the calls below.
    CTestBooks books;
    const QString file = books.addBook("Classics") + BOOK_CONFIG_FILE_NAME;
    CCapturedLog log;

    CBookConfig config;
    config.read(file);
    EXPECT_TRUE(config.isOpen());
    EXPECT_EQ(config.root().tagName(), "keyvane");
    EXPECT_TRUE(config.document().firstChild().isComment());
    EXPECT_FALSE(QFile::exists(file)) << "reading writes nothing";

    // An empty name asks for a book element whatever its name and sets no name attribute on a new
    // one, which is why the name is set separately on the next line.
    QDomElement book = config.findOrAddChild(config.root(), "book", QString());
    book.setAttribute("name", "Classics");
    book.setAttribute("lastsong", "minuet.mid");
    QDomElement minuet = config.findOrAddChild(book, "song", "minuet.mid");
    minuet.setAttribute("hand", "right");
    config.findOrAddChild(minuet, "hand", "both").setAttribute("speed", 100);
    config.findOrAddChild(minuet, "hand", "right").setAttribute("speed", 76);
    QDomElement gavotte = config.findOrAddChild(book, "song", "gavotte.kar");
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
    // There was no earlier file, so there was nothing to keep a copy of.
    EXPECT_FALSE(QFile::exists(file + BOOK_CONFIG_BACKUP_SUFFIX));
    EXPECT_TRUE(log.lines("Error: ").isEmpty()) << log.text().toStdString();
    // Hidden files are listed too, so a leftover whose name starts with a dot would also fail the
    // comparison.
    EXPECT_EQ(QDir(books.booksFolder() + "Classics").entryList(QDir::Files | QDir::Hidden),
              QStringList{BOOK_CONFIG_FILE_NAME})
        << "no temporary file is left";
}

TEST(BookConfigTest, FindOrAddChildTakesTheFirstMatchAndRemovesTheRest)
{
    // Each child carries an "id" so that the result and the survivors can be named.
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
        {"<book id='1'/><note id='n'/><book id='2' name='x'/><book id='3'/>", "book", "", "1",
         "<book id=\"1\"/><note id=\"n\"/>"},
        // Names are compared exactly; duplicates go however far apart they are.
        {"<song id='1' name='a.mid'/><song id='2' name='b.mid'/><song id='3' name='A.mid'/>"
         "<hand id='h' name='a.mid'/><song id='4' name='a.mid'/>",
         "song", "a.mid", "1",
         "<song id=\"1\" name=\"a.mid\"/><song id=\"2\" name=\"b.mid\"/><song id=\"3\" name=\"A.mid\"/>"
         "<hand id=\"h\" name=\"a.mid\"/>"},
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
        QDomDocument parsed;
        // An XML document has exactly one root, while a case may list several siblings or none, so
        // they are wrapped in a p element.
        ASSERT_TRUE(parsed.setContent(QString("<p>%1</p>").arg(c.children)));
        // The parsed nodes belong to another document. The deep import copies them into the one
        // that config works on, so that old and newly added children have the same owner.
        QDomElement parent = config.document().importNode(parsed.documentElement(), true).toElement();
        config.root().appendChild(parent);

        const QDomElement result = config.findOrAddChild(parent, c.tag, c.name);
        // A new element carries no id, and attribute() then returns an empty string, which equals
        // the empty resultId of those cases.
        EXPECT_EQ(result.attribute("id"), c.resultId);
        EXPECT_EQ(result.parentNode(), parent);
        EXPECT_EQ(withSortedAttributes(xmlOf(parent)), QString("<p>%1</p>").arg(c.childrenAfter));
    }

    CBookConfig config;
    config.read(QString());
    // A null parent gives a null element, not a crash. Reading an attribute from that element
    // yields the caller's default, so a lookup chain needs no check at each step.
    const QDomElement detached = config.findOrAddChild(QDomElement(), "song", "a.mid");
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
        QDomElement book = config.findOrAddChild(config.root(), "book", QString());
        book.setAttribute("lastsong", "old");
        for (int i = 0; i < songs; ++i) {
            // Appended directly, not through findOrAddChild, which has to look through all the
            // siblings for duplicates. For 20000 songs that would add up to about 200 million
            // comparisons.
            QDomElement song = config.document().createElement("song");
            song.setAttribute("name", QString("song %1.mid").arg(i));
            song.setAttribute("hand", "both");
            book.appendChild(song);
        }
        ASSERT_TRUE(config.write());
    }

    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        // Through this pipe the child reports its first finished write. Without it the kill could
        // come while the child is still reading, and the round would test nothing.
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            close(ready[0]);
            CBookConfig config;
            // Each round starts from whatever the writer killed in the round before left behind,
            // so damage would also carry over into later rounds.
            config.read(file);
            QDomElement book = config.root().firstChildElement("book");
            // The loop has no end, so the child never returns into the test framework. It leaves
            // by the kill or by _exit, which skips the exit handlers inherited from the parent.
            for (int i = 0;; ++i) {
                book.setAttribute("lastsong", QString("round %1 write %2").arg(round).arg(i));
                config.write();
                if (i == 0 && write(ready[1], "w", 1) != 1)
                    _exit(1);
            }
        }
        // The parent must give up its own write end. Otherwise, if the child died early, the read
        // below would wait forever instead of returning 0 and failing the check.
        close(ready[1]);
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the writer has written once";
        close(ready[0]);
        // The delay is spread over the range without random numbers: round 0 waits 1000 µs, round
        // 1 waits 8919, and round 6 waits 1000 + 47514 % 40000 = 8514.
        usleep(useconds_t(1000 + (7919 * round) % 40000)); // 1 to 41 ms into the next writes
        // SIGKILL cannot be caught, so the writer gets no chance to finish or tidy up.
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // Proves that the child was still writing when the signal came and had not left through
        // _exit.
        ASSERT_TRUE(WIFSIGNALED(status));

        const QDomElement root = parsedRoot(CTestBooks::readFile(file));
        ASSERT_EQ(root.tagName(), "keyvane");
        const QDomElement book = root.firstChildElement("book");
        EXPECT_TRUE(book.attribute("lastsong") == "old" || book.attribute("lastsong").startsWith("round "))
            << book.attribute("lastsong").toStdString();
        // The writer changes only lastsong, so each whole version has the same number of songs and
        // the same last one. A mixed or shortened file would show here.
        EXPECT_EQ(book.elementsByTagName("song").size(), songs);
        EXPECT_EQ(book.lastChildElement("song").attribute("name"), QString("song %1.mid").arg(songs - 1));
    }
}
