// SPDX-License-Identifier: GPL-3.0-or-later
#include "GuiKeyboardSetupDialog.h"

#include "Chord.h"
#include "DialogTestSupport.h"
#include "Settings.h"
#include "Song.h"
#include "ScoredSongTestRig.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A dialog over a real song whose output is recorded, with settings of its own.
class KeyboardSetupTest : public RecordedSongTest
{
protected:
    // Init must run before show, because the texts and the range are checked as soon as this
    // returns. Stored settings have to be written before the call, as the tests with a stored
    // range or sound do. The wait for activation matters because keyboard focus, which typeNote
    // relies on, goes only to the active window. A second call would destroy the first dialog, and
    // every pointer got from child() with it.
    GuiKeyboardSetupDialog &openDialog()
    {
        m_dialog = std::make_unique<GuiKeyboardSetupDialog>();
        m_dialog->init(&song(), &settings());
        m_dialog->show();
        m_dialog->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_dialog.get()));
        return *m_dialog;
    }

    // Looks the widget up by object name and type together; findChild gives null if either does
    // not match, and the callers use the result unchecked.
    template <typename T> T *child(const char *name) { return m_dialog->findChild<T *>(name); }

    // What the song sent, from a point on.
    std::vector<CMidiMessage> sentSince(int from)
    {
        std::vector<CMidiMessage> messages;
        // The starting point is a sentCount() taken just before the action under test, so messages
        // from opening the dialog or from earlier steps are left out. If nothing was sent since,
        // the result is empty.
        for (int i = from; i < m_rig->sentCount(); ++i)
            messages.push_back(m_rig->sent()[i].message);
        return messages;
    }

    // Chooses a list entry as the pianist does: the list emits activated.
    void choose(const char *comboName, int index)
    {
        QComboBox *combo = child<QComboBox>(comboName);
        combo->setCurrentIndex(index);
        // setCurrentIndex alone does not emit activated, which QComboBox keeps for a choice made
        // by the user, so it is emitted by hand.
        emit combo->activated(index);
    }

    // Types into a note edit and leaves it.
    void typeNote(const char *editName, const QString &text)
    {
        QLineEdit *edit = child<QLineEdit>(editName);
        edit->setFocus();
        edit->selectAll();
        // Deletes the selected text first, so that an empty string to type really leaves the edit
        // empty.
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
        // Moving the focus away ends the editing. The button is only focused, not clicked, so the
        // range is not reset.
        child<QPushButton>("resetButton")->setFocus();
    }

    std::vector<ShownParagraph> info() { return shownParagraphs(child<QTextEdit>("keyboardInfoText")); }

    // Null until openDialog() has run, so child(), choose(), typeNote() and info() all need that
    // call first.
    std::unique_ptr<GuiKeyboardSetupDialog> m_dialog;
};

// Velocity is not compared; a test that cares about it checks it separately.
bool isNote(const CMidiMessage &message, int type, int channel, int note)
{
    return message.type() == type && message.channel() == channel && message.note() == note;
}

// The program is the number as sent, counted from 0. It is one less than the list index, since
// index 0 is "(None)": entry 20 is sent as program 19.
bool isProgram(const CMidiMessage &message, int channel, int program)
{
    return message.type() == MSG_PROGRAM_CHANGE && message.channel() == channel &&
           message.program() == program;
}

TEST_F(KeyboardSetupTest, FirstRunShowsGrandPianoHarpsichordAndTheFullRange)
{
    GuiKeyboardSetupDialog &dialog = openDialog();
    EXPECT_EQ(dialog.windowTitle(), "Piano Keyboard Settings");

    QComboBox *right = child<QComboBox>("rightSoundCombo");
    QComboBox *wrong = child<QComboBox>("wrongSoundCombo");
    // The 128 MIDI programs and "(None)" before them.
    ASSERT_EQ(right->count(), 129);
    EXPECT_EQ(right->itemText(0), "(None)");
    EXPECT_EQ(right->currentIndex(), 1);
    EXPECT_EQ(right->currentText(), "Grand Piano");
    EXPECT_EQ(wrong->currentIndex(), 7);
    EXPECT_EQ(wrong->currentText(), "Harpsichord");

    EXPECT_EQ(child<QLineEdit>("lowestNoteEdit")->text(), "0");
    EXPECT_EQ(child<QLineEdit>("highestNoteEdit")->text(), "127");
    const std::vector<ShownParagraph> paragraphs = info();
    ASSERT_EQ(paragraphs.size(), 2u);
    EXPECT_EQ(paragraphs[0].text, "Choose the right and wrong sound for your playing.");
    // The span is the highest note less the lowest: 127 - 0 = 127, which is 10 octaves of 12 and 7
    // semitones over.
    EXPECT_EQ(paragraphs[1].text, "Your keyboard range is octaves 10 and semitones 7; 60 is middle C.");
    EXPECT_EQ(paragraphs[1].colour, QColor("black"));

    for (const char *name : {"rightVolumeSpin", "wrongVolumeSpin"})
        EXPECT_TRUE(child<QSpinBox>(name)->isHidden()) << name;
    EXPECT_TRUE(child<QLineEdit>("lowestNoteEdit")->isEnabled());
}

TEST_F(KeyboardSetupTest, NoteRangeEditsAreBoundedAndDescribed)
{
    // The cases run one after another in the same dialog, so each begins with the range the last
    // one left. A span of zero and a negative one give the same red text, and reversed notes are
    // not swapped. 200 is cut to 127, and 127 - 21 = 106 is 8 octaves and 10 semitones. An empty
    // edit becomes 0, and 61 is 5 octaves and 1 semitone.
    const struct
    {
        const char *low;
        const char *high;
        const char *shownLow;
        const char *shownHigh;
        const char *paragraph;
        const char *colour;
    } cases[] = {
        {"60", "60", "60", "60", "Opps, you have 0 notes on your keyboard!", "red"},
        {"72", "48", "72", "48", "Opps, you have 0 notes on your keyboard!", "red"},
        {"21", "200", "21", "127", "Your keyboard range is octaves 8 and semitones 10; 60 is middle C.",
         "black"},
        {"", "61", "0", "61", "Your keyboard range is octaves 5 and semitones 1; 60 is middle C.", "black"},
    };
    openDialog();
    for (const auto &c : cases) {
        typeNote("lowestNoteEdit", c.low);
        typeNote("highestNoteEdit", c.high);
        EXPECT_EQ(child<QLineEdit>("lowestNoteEdit")->text(), QString(c.shownLow)) << c.low << ".." << c.high;
        EXPECT_EQ(child<QLineEdit>("highestNoteEdit")->text(), QString(c.shownHigh))
            << c.low << ".." << c.high;
        const std::vector<ShownParagraph> paragraphs = info();
        ASSERT_EQ(paragraphs.size(), 2u);
        EXPECT_EQ(paragraphs[1].text, QString(c.paragraph)) << c.low << ".." << c.high;
        EXPECT_EQ(paragraphs[1].colour, QColor(c.colour)) << c.low << ".." << c.high;
    }

    // The last case left 0 to 61, so it is the upper edit that shows the reset worked.
    QTest::mouseClick(child<QPushButton>("resetButton"), Qt::LeftButton);
    EXPECT_EQ(child<QLineEdit>("lowestNoteEdit")->text(), "0");
    EXPECT_EQ(child<QLineEdit>("highestNoteEdit")->text(), "127");
}

TEST_F(KeyboardSetupTest, OkStoresTheSoundsAndTheRangeAndAppliesTheRange)
{
    GuiKeyboardSetupDialog &dialog = openDialog();
    choose("rightSoundCombo", 5);
    choose("wrongSoundCombo", 20);
    typeNote("lowestNoteEdit", "21");
    typeNote("highestNoteEdit", "108");
    dialog.accept();

    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(settings().value(KEY_RIGHT_SOUND), 5);
    // Accepting writes the right sound under both keys.
    EXPECT_EQ(settings().value(KEY_RIGHT_SOUND_PREVIOUS), 5);
    EXPECT_EQ(settings().value(KEY_WRONG_SOUND), 20);
    EXPECT_EQ(settings().value(KEY_LOWEST_NOTE), 21);
    EXPECT_EQ(settings().value(KEY_HIGHEST_NOTE), 108);
    // The range must also reach the pianist's part at once, not only the settings.
    EXPECT_EQ(pianistPart().lowestNote(), 21);
    EXPECT_EQ(pianistPart().highestNote(), 108);
}

TEST_F(KeyboardSetupTest, WithThePcKeyboardTheRangeIsItsKeysAndIsNotStored)
{
    settings().setValue(KEY_MIDI_INPUT, QStringLiteral("None (PC Keyboard)"));
    // A stored range unlike the PC keyboard's 58 to 75, so that overwriting it on accept would be
    // noticed below.
    settings().setValue(KEY_LOWEST_NOTE, 30);
    settings().setValue(KEY_HIGHEST_NOTE, 90);
    GuiKeyboardSetupDialog &dialog = openDialog();

    EXPECT_EQ(child<QLineEdit>("lowestNoteEdit")->text(), "58");
    EXPECT_EQ(child<QLineEdit>("highestNoteEdit")->text(), "75");
    for (const char *name : {"lowestNoteEdit", "highestNoteEdit"})
        EXPECT_FALSE(child<QWidget>(name)->isEnabled()) << name;
    EXPECT_FALSE(child<QWidget>("resetButton")->isEnabled());
    const std::vector<ShownParagraph> paragraphs = info();
    ASSERT_EQ(paragraphs.size(), 2u);
    EXPECT_EQ(paragraphs[1].text, "You can use the PC keyboard instead of a MIDI keyboard; 'x' is middle C.");

    dialog.accept();
    // Accepting applies the PC keys' range to the pianist's part, while the stored 30 to 90 stays
    // for a MIDI keyboard.
    EXPECT_EQ(pianistPart().lowestNote(), 58);
    EXPECT_EQ(pianistPart().highestNote(), 75);
    EXPECT_EQ(settings().value(KEY_LOWEST_NOTE), 30);
    EXPECT_EQ(settings().value(KEY_HIGHEST_NOTE), 90);
}

TEST_F(KeyboardSetupTest, AnInputPortNamedInLowerCaseNoneIsAMidiKeyboard)
{
    // The name begins like the PC keyboard's entry but for the capital letter, so a comparison
    // that ignores case would wrongly disable the range.
    settings().setValue(KEY_MIDI_INPUT, QStringLiteral("none such keyboard"));
    openDialog();
    EXPECT_TRUE(child<QWidget>("lowestNoteEdit")->isEnabled());
    EXPECT_EQ(child<QLineEdit>("highestNoteEdit")->text(), "127");
}

TEST_F(KeyboardSetupTest, ChosenSoundsActAtOnceAndCancelRestoresTheStoredOnes)
{
    settings().setValue(KEY_RIGHT_SOUND, 3);
    settings().setValue(KEY_WRONG_SOUND, 9);
    GuiKeyboardSetupDialog &dialog = openDialog();
    const int rightChannel = song().rightChannel();
    const int wrongChannel = song().wrongChannel();

    int from = m_rig->sentCount();
    choose("wrongSoundCombo", 20);
    std::vector<CMidiMessage> sent = sentSince(from);
    // One choice sends both programs, the right channel's first: stored entry 3 goes out as
    // program 2, chosen entry 20 as 19.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(isProgram(sent[0], rightChannel, 2));
    EXPECT_TRUE(isProgram(sent[1], wrongChannel, 19));

    from = m_rig->sentCount();
    dialog.reject();
    sent = sentSince(from);
    ASSERT_EQ(sent.size(), 4u) << "the wrong-sound switch sends the programs, then the stored ones";
    // The first two messages belong to the wrong-sound switch; the last two carry the stored
    // entries 3 and 9 as programs 2 and 8.
    EXPECT_TRUE(isProgram(sent[2], rightChannel, 2));
    EXPECT_TRUE(isProgram(sent[3], wrongChannel, 8));
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(settings().value(KEY_WRONG_SOUND), 9);
}

TEST_F(KeyboardSetupTest, RightSoundNoneSilencesTheEchoOfRightNotes)
{
    openDialog();
    choose("rightSoundCombo", 0);
    // Counted after the choice, so that anything the choice itself sends is not taken for an echo.
    const int from = m_rig->sentCount();
    // The key 'x' is middle C; neither its press nor its release may send a note.
    QTest::keyClick(m_dialog.get(), 'x');
    EXPECT_TRUE(sentSince(from).empty());
}

TEST_F(KeyboardSetupTest, TestButtonsSoundMiddleCWithTheRightOrTheWrongSound)
{
    openDialog();
    const int rightChannel = song().rightChannel();
    const int wrongChannel = song().wrongChannel();
    QPushButton *rightTest = child<QPushButton>("rightTestButton");
    QPushButton *wrongTest = child<QPushButton>("wrongTestButton");

    // With the wrong sound at "(None)", the wrong Test button plays on the right channel instead.
    // The last case follows a wrong Test to show that the right one still sounds on its own
    // channel.
    const struct
    {
        const char *name;
        QPushButton *button;
        int wrongSound;
        int channel;
    } cases[] = {
        {"right Test", rightTest, 7, rightChannel},
        {"wrong Test", wrongTest, 7, wrongChannel},
        {"wrong Test without a wrong sound", wrongTest, 0, rightChannel},
        {"right Test after the wrong one", rightTest, 7, rightChannel},
    };
    for (const auto &c : cases) {
        choose("wrongSoundCombo", c.wrongSound);
        // Taken after choose(), whose own program changes would otherwise come first in the list.
        int from = m_rig->sentCount();
        QTest::mousePress(c.button, Qt::LeftButton);
        std::vector<CMidiMessage> sent = sentSince(from);
        // The switch sends the pianist's programs first, then middle C sounds.
        ASSERT_FALSE(sent.empty()) << c.name;
        EXPECT_TRUE(isNote(sent.back(), MSG_NOTE_ON, c.channel, 60)) << c.name;
        EXPECT_EQ(sent.back().velocity(), 64) << c.name;
        // Program 0 is list entry 1, the right sound when none is stored.
        EXPECT_TRUE(isProgram(sent.front(), rightChannel, 0)) << c.name;

        from = m_rig->sentCount();
        // The note lasts as long as the button is held, so press and release are checked apart.
        // The release sends a single note-off, on the channel where the note began.
        QTest::mouseRelease(c.button, Qt::LeftButton);
        sent = sentSince(from);
        ASSERT_EQ(sent.size(), 1u) << c.name;
        EXPECT_TRUE(isNote(sent[0], MSG_NOTE_OFF, c.channel, 60)) << c.name;
    }
}

TEST_F(KeyboardSetupTest, ComputerKeysPlayWhileTheDialogIsOpenAndEscapeStillCancels)
{
    GuiKeyboardSetupDialog &dialog = openDialog();
    const int rightChannel = song().rightChannel();

    int from = m_rig->sentCount();
    QTest::keyPress(&dialog, 'x');
    // The last argument marks the event as an auto-repeat, as a held key causes. It must not
    // strike the note again, so only one note-on and one note-off are expected.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"), true);
    QApplication::sendEvent(&dialog, &repeat);
    QTest::keyRelease(&dialog, 'x');
    std::vector<CMidiMessage> sent = sentSince(from);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(isNote(sent[0], MSG_NOTE_ON, rightChannel, 60));
    EXPECT_TRUE(isNote(sent[1], MSG_NOTE_OFF, rightChannel, 60));

    // Escape must still reach the dialog's own cancelling, although other keys are taken for
    // playing.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

} // namespace
