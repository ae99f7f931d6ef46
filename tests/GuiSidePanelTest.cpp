// SPDX-License-Identifier: GPL-3.0-or-later
// Books, songs and hands through the running window: the side panel's combos and radios,
// File > Open, and what "kv.cfg" and the settings store keep across a restart. Books
// folders are built in temporary folders; the MIDI setup dialog is closed by the test.
#include "Window.h"

#include "BookConfig.h"
#include "DemoSongbook.h"
#include "Chord.h"
#include "GLView.h"
#include "GuiTestSupport.h"
#include "SettingsKeys.h"
#include "SmfBuilder.h"
#include "Song.h"
#include "TrackList.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

void writeSong(const QString &path, const char *title)
{
    SmfBuilder smf(96);
    SmfTrackBuilder &right = smf.addTrack();
    right.trackName(0, title).tempo(0, 500000).timeSignature(0, 3, 2);
    SmfTrackBuilder &left = smf.addTrack();
    // Three bars, enough notes for the two ranges to tell the hands apart.
    for (int bar = 0; bar < 3; bar++) {
        for (int note : {67, 69, 71}) {
            right.noteOn(0, 2, note, 80).noteOff(96, 2, note);
            left.noteOn(0, 3, note - 24, 70).noteOff(96, 3, note - 24);
        }
    }
    right.endOfTrack();
    left.endOfTrack();
    SmfTrackBuilder &flute = smf.addTrack();
    flute.programChange(0, 0, 73).noteOn(0, 0, 79, 60).noteOff(288, 0, 79).endOfTrack();
    ASSERT_TRUE(smf.writeTo(path));
}

class GuiSidePanelTest : public testing::Test
{
protected:
    void SetUp() override
    {
        testApplication();
        pianistPart().reset();
    }

    void TearDown() override { m_window.reset(); }

    // Book folders with their songs under the temporary books folder.
    QString makeBook(const QString &book, const QStringList &songs)
    {
        const QString folder = m_books.filePath(book);
        EXPECT_TRUE(QDir().mkpath(folder));
        for (const QString &song : songs)
            writeSong(folder + "/" + song, qPrintable(QFileInfo(song).completeBaseName()));
        return folder;
    }

    void setCurrentSong(const QString &path)
    {
        QSettings settings(QSettings::IniFormat, QSettings::UserScope, "Keyvane", "Keyvane");
        settings.setValue(KEY_CURRENT_SONG.name, path);
    }

    QVariant stored(const char *key)
    {
        QSettings settings(QSettings::IniFormat, QSettings::UserScope, "Keyvane", "Keyvane");
        return settings.value(key);
    }

    Window &startWindow()
    {
        m_window = std::make_unique<Window>();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        return *m_window;
    }

    void closeWindow()
    {
        m_window->close();
        m_window.reset();
    }

    template <typename T> T *child(const char *name)
    {
        T *widget = m_window->findChild<T *>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    QStringList items(const char *comboName)
    {
        QStringList texts;
        auto *combo = child<QComboBox>(comboName);
        for (int i = 0; i < combo->count(); ++i)
            texts << combo->itemText(i);
        return texts;
    }

    // What a user's choice in a combo does: select the entry and activate it.
    void choose(const char *comboName, const QString &text)
    {
        auto *combo = child<QComboBox>(comboName);
        const int index = combo->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }

    QString checkedHand()
    {
        for (const char *name : {"rightHandRadio", "bothHandsRadio", "leftHandRadio"})
            if (child<QRadioButton>(name)->isChecked())
                return name;
        return QString();
    }

    int speed() { return child<QSpinBox>("speedSpin")->value(); }

    CConfigElement bookElement(const QString &bookFolder, CBookConfig &config)
    {
        config.read(bookFolder + "/kv.cfg");
        return config.root().firstChildElement("book");
    }

    TestSettingsFolder m_settingsFolder;
    QTemporaryDir m_books;
    ModalDialogCloser m_closer;
    std::unique_ptr<Window> m_window;
};

} // namespace

// A first run opens the demo songbook's first song; the songbook is the program's, so
// what the pianist chose there is kept in the user's data folder.
TEST_F(GuiSidePanelTest, FirstRunOpensTheDemoSongbooksFirstSong)
{
    const QString demo = demoSongbookPath();
    ASSERT_FALSE(demo.isEmpty());
    const QString kept = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                         "/keyvane/books/Beginners/kv.cfg";
    QFile::remove(kept);
    startWindow();
    EXPECT_EQ(items("bookCombo"), QDir(demo).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name));
    EXPECT_EQ(child<QComboBox>("bookCombo")->currentText(), "Beginners");
    EXPECT_EQ(child<QComboBox>("songCombo")->currentText(), "Au Clair de la Lune.mid");
    EXPECT_EQ(m_window->windowTitle(), "Keyvane - Au Clair de la Lune");
    EXPECT_TRUE(child<QRadioButton>("followYouRadio")->isChecked());
    EXPECT_TRUE(child<QRadioButton>("bothHandsRadio")->isChecked());
    EXPECT_EQ(pianistPart().playMode(), MODE_FOLLOW);
    EXPECT_EQ(child<QSlider>("boostSlider")->value(), 0);
    EXPECT_EQ(child<QSlider>("pianoSlider")->minimum(), -100);
    EXPECT_EQ(child<QSlider>("pianoSlider")->maximum(), 100);
    closeWindow();

    EXPECT_EQ(stored(KEY_CURRENT_SONG.name).toString(), demo + "/Beginners/Au Clair de la Lune.mid");
    EXPECT_FALSE(QFile::exists(demo + "/Beginners/kv.cfg")) << "nothing written into the songbook";
    EXPECT_TRUE(QFile::exists(kept));
    EXPECT_TRUE(stored(KEY_WINDOW_SIZE.name).isValid()) << "the geometry is stored all the same";
}

TEST_F(GuiSidePanelTest, ABookWithoutAFileOpensAtItsFirstSongAndIsWrittenWhenLeft)
{
    const QString start = makeBook("Start", {"x.mid"});
    const QString other = makeBook("Other", {"b tune.MID", "A tune.mid", "notes.txt"});
    setCurrentSong(start + "/x.mid");
    startWindow();
    EXPECT_EQ(items("bookCombo"), QStringList({"Other", "Start"}));
    EXPECT_EQ(child<QComboBox>("bookCombo")->currentText(), "Start");
    EXPECT_EQ(child<QComboBox>("songCombo")->currentText(), "x.mid");
    EXPECT_EQ(m_window->windowTitle(), "Keyvane - x");

    child<QSpinBox>("speedSpin")->setValue(80);
    choose("bookCombo", "Other");
    EXPECT_EQ(items("songCombo"), QStringList({"A tune.mid", "b tune.MID"}));
    EXPECT_EQ(child<QComboBox>("songCombo")->currentText(), "A tune.mid");
    EXPECT_EQ(m_window->windowTitle(), "Keyvane - A tune");

    // The book that was left has its file now.
    CBookConfig config;
    CConfigElement book = bookElement(start, config);
    EXPECT_TRUE(config.toBytes().startsWith("<!--Keyvane Configuration file-->"));
    EXPECT_EQ(book.attribute("name"), "Start");
    EXPECT_EQ(book.attribute("lastsong"), "x.mid");
    CConfigElement song = book.firstChildElement("song");
    EXPECT_EQ(song.attribute("name"), "x.mid");
    EXPECT_EQ(song.attribute("hand"), "both");
    EXPECT_EQ(song.firstChildElement("hand").attribute("name"), "both");
    EXPECT_EQ(song.firstChildElement("hand").attribute("speed"), "80");

    // Every song selected meanwhile is listed when this book is left too.
    choose("songCombo", "b tune.MID");
    choose("bookCombo", "Start");
    EXPECT_EQ(child<QComboBox>("songCombo")->currentText(), "x.mid") << "its stored last song";
    EXPECT_EQ(speed(), 80);
    CBookConfig otherConfig;
    CConfigElement otherBook = bookElement(other, otherConfig);
    EXPECT_EQ(otherBook.attribute("lastsong"), "b tune.MID");
    QStringList songs;
    for (CConfigElement e = otherBook.firstChildElement("song"); !e.isNull();
         e = e.nextSiblingElement("song"))
        songs << e.attribute("name");
    EXPECT_EQ(songs, QStringList({"A tune.mid", "b tune.MID"}));
}

TEST_F(GuiSidePanelTest, TheStoredHandAndItsSpeedComeBackAndPageUpMovesToBoth)
{
    const QString book = makeBook("Hands", {"tune.mid"});
    QFile file(book + "/kv.cfg");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<keyvane><book name='Hands' lastsong='tune.mid'>"
               "<song name='tune.mid' hand='left'><hand name='left' speed='60'/><hand name='both' "
               "speed='90'/></song>"
               "</book></keyvane>");
    file.close();
    setCurrentSong(book + "/tune.mid");
    Window &window = startWindow();
    EXPECT_EQ(checkedHand(), "leftHandRadio");
    EXPECT_EQ(pianistPart().chosenHand(), HAND_LEFT);
    EXPECT_EQ(speed(), 60);

    const struct
    {
        Qt::Key key;
        const char *hand;
        int speed;
    } steps[] = {
        {Qt::Key_PageUp, "bothHandsRadio", 90},  {Qt::Key_PageUp, "rightHandRadio", 100},
        {Qt::Key_PageUp, "rightHandRadio", 100}, {Qt::Key_PageDown, "bothHandsRadio", 90},
        {Qt::Key_PageDown, "leftHandRadio", 60}, {Qt::Key_PageDown, "leftHandRadio", 60},
    };
    for (const auto &step : steps) {
        QTest::keyClick(&window, step.key);
        EXPECT_EQ(checkedHand(), step.hand);
        EXPECT_EQ(speed(), step.speed) << step.hand;
    }
}

// Choosing book, song, hand and speed, closing and starting again brings them back,
// also for names with spaces and letters beyond ASCII.
TEST_F(GuiSidePanelTest, BookSongHandAndSpeedSurviveARestart)
{
    const QString bookName = QString::fromUtf8("Böök of Étüdes 練習");
    const QString songName = QString::fromUtf8("Für Elise – 月光.mid");
    const QString first = makeBook("First", {"one.mid"});
    makeBook(bookName, {"another.mid", songName});
    setCurrentSong(first + "/one.mid");

    startWindow();
    choose("bookCombo", bookName);
    choose("songCombo", songName);
    child<QRadioButton>("rightHandRadio")->click();
    child<QSpinBox>("speedSpin")->setValue(74);
    closeWindow();

    EXPECT_EQ(stored(KEY_CURRENT_SONG.name).toString(), m_books.filePath(bookName) + "/" + songName);
    startWindow();
    EXPECT_EQ(child<QComboBox>("bookCombo")->currentText(), bookName);
    EXPECT_EQ(child<QComboBox>("songCombo")->currentText(), songName);
    EXPECT_EQ(checkedHand(), "rightHandRadio");
    EXPECT_EQ(speed(), 74);
    EXPECT_EQ(m_window->windowTitle(), QString::fromUtf8("Keyvane - Für Elise – 月光"));
}

// File > Open writes the book being left first, then makes the chosen file's folder the
// book and the folder above it the books folder.
TEST_F(GuiSidePanelTest, FileOpenMovesToAnotherBooksFolder)
{
    const QString start = makeBook("Start", {"x.mid"});
    QTemporaryDir otherBooks;
    QDir().mkpath(otherBooks.filePath("Jazz"));
    QDir().mkpath(otherBooks.filePath("Blues"));
    const QString picked = otherBooks.filePath("Jazz") + "/swing.mid";
    writeSong(picked, "Swing");
    setCurrentSong(start + "/x.mid");
    startWindow();
    child<QSpinBox>("speedSpin")->setValue(120);

    m_closer.setHandler([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        if (!dialog)
            return false;
        // The dialog fills its name field when it has read the start folder, which may be
        // after this; the field is what accept() takes.
        dialog->selectFile(picked);
        if (auto *name = dialog->findChild<QLineEdit *>("fileNameEdit"))
            name->setText(picked);
        QMetaObject::invokeMethod(dialog, "accept");
        return true;
    });
    QMetaObject::invokeMethod(m_window.get(), "open");
    EXPECT_EQ(items("bookCombo"), QStringList({"Blues", "Jazz"}));
    EXPECT_EQ(child<QComboBox>("bookCombo")->currentText(), "Jazz");
    EXPECT_EQ(child<QComboBox>("songCombo")->currentText(), "swing.mid");
    EXPECT_EQ(m_window->windowTitle(), "Keyvane - Swing");
    EXPECT_EQ(stored(KEY_CURRENT_SONG.name).toString(), picked);

    CBookConfig config;
    EXPECT_EQ(
        bookElement(start, config).firstChildElement("song").firstChildElement("hand").attribute("speed"),
        "120")
        << "the book left by File > Open keeps its speed";
}

// The parts list shows the song's parts; the part clicked becomes the pianist's, and the
// pianist's own part is muted when it is the left hand of a two-hand piano song.
TEST_F(GuiSidePanelTest, ThePartsListChoosesThePartAndMutesALeftHandPart)
{
    const QString book = makeBook("Piano", {"two hands.mid"});
    setCurrentSong(book + "/two hands.mid");
    startWindow();
    auto *list = child<QListWidget>("trackListWidget");
    auto *mute = child<QCheckBox>("muteYourPartCheck");
    CSong *song = m_window->findChild<CGLView *>()->getSongObject();
    CTrackList *tracks = song->trackList();
    ASSERT_TRUE(tracks->isPianoPartConvention());
    ASSERT_EQ(list->count(), tracks->rowCount());
    ASSERT_EQ(list->count(), 3); // the flute, then the two hands of the piano
    EXPECT_EQ(list->currentRow(), tracks->defaultRow());

    int leftHandRows = 0;
    for (int row = 0; row < list->count(); ++row) {
        list->setCurrentRow(row);
        EXPECT_EQ(song->partChannel(), tracks->rowChannel(row)) << "row " << row;
        const bool leftHand = tracks->rowChannel(row) == pianistPart().leftHandChannel();
        leftHandRows += leftHand;
        EXPECT_EQ(mute->isChecked(), leftHand) << "row " << row;
    }
    EXPECT_EQ(leftHandRows, 2) << "both piano rows stand for the two-hand part";
}

// On the first run File > Open starts in the demo songbook's book; cancelling it
// changes nothing.
TEST_F(GuiSidePanelTest, OnTheFirstRunFileOpenStartsInTheDemoSongbook)
{
    ASSERT_FALSE(demoSongbookPath().isEmpty());
    startWindow();
    const QStringList books = items("bookCombo");
    QString shownFolder;
    m_closer.setHandler([&](QWidget *modal) {
        if (auto *dialog = qobject_cast<QFileDialog *>(modal))
            shownFolder = dialog->directory().absolutePath();
        return false; // then rejected
    });
    QMetaObject::invokeMethod(m_window.get(), "open");
    EXPECT_EQ(shownFolder, QDir(demoSongbookPath()).absolutePath() + "/Beginners");
    EXPECT_EQ(items("bookCombo"), books);
    EXPECT_EQ(m_window->windowTitle(), "Keyvane - Au Clair de la Lune");
}
