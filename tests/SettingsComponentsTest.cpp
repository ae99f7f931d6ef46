// SPDX-License-Identifier: GPL-3.0-or-later
// The settings store with a real side panel and top bar (no song, no main window): the
// hands the panel shows and the speeds the bar shows, as "kv.cfg" keeps them.
#include "Settings.h"

#include "BookFolders.h"
#include "GuiSidePanel.h"
#include "GuiTestSupport.h"
#include "GuiTopBar.h"
#include "Window.h"

#include <QApplication>
#include <QDomDocument>
#include <QKeyEvent>
#include <QRadioButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Checks that the hand and speed shown by the widgets and those kept in a book's file agree. The
// fixture builds the store, then a window with panel and bar, and connects them before a test
// opens its first song. Tests open songs through the store, change hand and speed as a user would,
// and read the widgets back. The file is then parsed afresh, so what is compared is what reached
// the disk.
class SettingsComponentsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Qt needs its application object before the first widget is built, so this call comes
        // first.
        testApplication();
        m_store = std::make_unique<CSettings>(nullptr);
        m_window = std::make_unique<QWidget>();
        m_panel = new GuiSidePanel(m_window.get(), m_store.get());
        m_bar = new GuiTopBar(m_window.get(), m_store.get());
        Window::connectStore(*m_store, m_panel, m_bar, nullptr);
    }

    void TearDown() override
    {
        // The panel and the bar were given a plain pointer to the store, so the window goes first.
        m_window.reset();
        m_store.reset();
    }

    // Delivery is synchronous: the window has handled the key when this returns, and a test can
    // check the widgets on its next line.
    void press(Qt::Key key)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(m_window.get(), &event);
    }

    QString checkedHand() const
    {
        for (const char *name : {"rightHandRadio", "bothHandsRadio", "leftHandRadio"})
            if (m_panel->findChild<QRadioButton *>(name)->isChecked())
                return name;
        return QString();
    }

    int speed() const { return m_bar->speed(); }
    // Goes through the spin box, so its change signal fires as for a user's edit; setting the
    // value already shown would signal nothing.
    void setSpeed(int speed) { m_bar->findChild<QSpinBox *>("speedSpin")->setValue(speed); }

    // song name -> its "hand" attribute and each hand's speed, as on disk.
    static QString storedSong(const QString &configFile, const QString &song)
    {
        QDomDocument doc;
        if (!doc.setContent(CTestBooks::readFile(configFile)))
            return "unreadable";
        const QDomElement book = doc.documentElement().firstChildElement("book");
        for (QDomElement s = book.firstChildElement("song"); !s.isNull(); s = s.nextSiblingElement("song")) {
            if (s.attribute("name") != song)
                continue;
            // A dash marks a missing attribute, which keeps it apart from an empty one. Hands
            // follow in document order, as in "left left=64 both=90 right=120".
            QString text = s.attribute("hand", "-");
            for (QDomElement h = s.firstChildElement("hand"); !h.isNull(); h = h.nextSiblingElement("hand"))
                text += ' ' + h.attribute("name") + '=' + h.attribute("speed", "-");
            return text;
        }
        return "none";
    }

    TestSettingsFolder m_settingsFolder;
    CTestBooks m_books;
    std::unique_ptr<CSettings> m_store;
    std::unique_ptr<QWidget> m_window;
    GuiSidePanel *m_panel = nullptr;
    GuiTopBar *m_bar = nullptr;
};

} // namespace

TEST_F(SettingsComponentsTest, AHandChangeKeepsTheSpeedOfTheHandLeft)
{
    const QString book = m_books.addBook("Hands", {"tune.mid", "other.mid"});
    const QString config = book + BOOK_CONFIG_FILE_NAME;
    ASSERT_TRUE(CTestBooks::writeFile(config, "<keyvane><book name='Hands' lastsong='tune.mid'>"
                                              "<song name='tune.mid' hand='left'>"
                                              "<hand name='left' speed='60'/><hand name='both' speed='90'/>"
                                              "</song></book></keyvane>"));
    m_store->openSongPath(book + "tune.mid");
    EXPECT_EQ(checkedHand(), "leftHandRadio");
    EXPECT_EQ(speed(), 60);

    // Changed just before the hand changes: 64 must go to the left hand, not to the one chosen
    // next.
    setSpeed(64);
    press(Qt::Key_PageUp);
    EXPECT_EQ(checkedHand(), "bothHandsRadio");
    EXPECT_EQ(speed(), 90);
    press(Qt::Key_PageUp);
    EXPECT_EQ(checkedHand(), "rightHandRadio");
    EXPECT_EQ(speed(), 100) << "no speed stored for the right hand yet";
    setSpeed(120);
    press(Qt::Key_PageDown);
    press(Qt::Key_PageDown);
    EXPECT_EQ(checkedHand(), "leftHandRadio");
    EXPECT_EQ(speed(), 64) << "the speed chosen before Page Up";

    // Another song and back: its hand and speed come back from the document.
    m_store->selectSong("other.mid");
    // This song has no entry in the file, so it starts with both hands at 100 and not with the 64
    // just used.
    EXPECT_EQ(checkedHand(), "bothHandsRadio");
    EXPECT_EQ(speed(), 100);
    setSpeed(80);
    m_store->selectSong("tune.mid");
    EXPECT_EQ(checkedHand(), "leftHandRadio");
    EXPECT_EQ(speed(), 64);

    m_store->storeOnExit();
    // The right hand had no element in the file written above; its 120 is added after the two that
    // were there.
    EXPECT_EQ(storedSong(config, "tune.mid"), "left left=64 both=90 right=120");
    EXPECT_EQ(storedSong(config, "other.mid"), "both both=80");
}

TEST_F(SettingsComponentsTest, AStoredSpeedIsLimitedAndOneThatIsNoNumberCountsAsNone)
{
    // The limits are 20 and 200: 500 becomes 200, while 5 and -3 become 20. Text without a number
    // gives 100, and blanks around 88 do no harm.
    const struct
    {
        const char *stored;
        int shown;
    } cases[] = {{"76", 76}, {"500", 200}, {"5", 20}, {"-3", 20}, {"fast", 100}, {"", 100}, {" 88 ", 88}};
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        const QString book = m_books.addBook(QString("Book %1").arg(++n), {"a.mid"});
        ASSERT_TRUE(
            CTestBooks::writeFile(book + BOOK_CONFIG_FILE_NAME,
                                  QByteArray("<keyvane><book><song name='a.mid'><hand name='both' speed='") +
                                      c.stored + "'/></song></book></keyvane>"));
        // No case expects 50, so a speed left over from the previous round cannot pass for the one
        // read.
        setSpeed(50);
        m_store->openSongPath(book + "a.mid");
        EXPECT_EQ(speed(), c.shown);
    }
}

TEST_F(SettingsComponentsTest, EverySongSelectedInABookWithoutAFileIsWrittenWithHandAndSpeed)
{
    const QString start = m_books.addBook("Start", {"s.mid"});
    const QString book = m_books.addBook("New", {"b.mid", "a.mid"});
    m_store->openSongPath(start + "s.mid");
    m_store->selectBook("New", true);
    EXPECT_TRUE(m_store->songName().isEmpty()) << "no last song: the panel takes the first";
    m_store->selectSong("a.mid");
    setSpeed(70);
    m_store->selectSong("b.mid");
    m_store->selectBook("Start", true);

    // No storeOnExit here: going back to the other book must have written the file.
    const QString config = book + BOOK_CONFIG_FILE_NAME;
    EXPECT_EQ(storedSong(config, "a.mid"), "both both=70");
    // The 70 set for a.mid must not carry over to b.mid, whose speed was not touched.
    EXPECT_EQ(storedSong(config, "b.mid"), "both both=100") << "a song without a stored speed plays at 100";
}
