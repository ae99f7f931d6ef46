// SPDX-License-Identifier: GPL-3.0-or-later
#include "GuiKeyboardSetupDialog.h"

#include "Chord.h"
#include "PcKeyEvents.h"
#include "PcKeyboard.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "Song.h"
#include "TrackList.h"

#include <QKeyEvent>

namespace {

// Fills a dialog with the stored piano sounds and keyboard range, lets the user try them on the
// running song, and stores or undoes them on closing. init() has to run before the dialog is
// shown, since the slots use the song and settings it supplies. Sound choices go straight to the
// song through applySounds(), while the settings stay untouched until accept(); reject() can
// therefore read the old sounds back from them. The note edits are read through noteValue(), and
// their enabled state tells later code whether a MIDI keyboard is in use.
QString paragraph(const char *colour, const QString &html)
{
    return QStringLiteral("<span style=\"color:%1\">%2</span>").arg(QLatin1String(colour), html);
}

// A note edit's value: anything that is not a number counts as 0.
int noteValue(const QLineEdit *edit)
{
    // Numbers outside the MIDI note range go to the nearer end: 200 becomes 127 and -5 becomes 0.
    return qBound(0, edit->text().trimmed().toInt(), 127);
}

} // namespace

GuiKeyboardSetupDialog::GuiKeyboardSetupDialog(QWidget *parent) : QDialog(parent)
{
    setupUi(this);
    setWindowTitle(tr("Piano Keyboard Settings"));
}

void GuiKeyboardSetupDialog::init(CSong *song, CSettings *settings)
{
    m_song = song;
    m_settings = settings;

    // The instrument list ends at the first empty name. Both boxes get the same entries, so an
    // index means the same sound in either, and storedSound() can test both settings against one
    // box.
    for (int i = 0;; ++i) {
        const QString name = CTrackList::gmInstrumentName(i);
        if (name.isEmpty())
            break;
        rightSoundCombo->addItem(name);
        wrongSoundCombo->addItem(name);
    }
    // The boxes must be filled by now, or storedSound() would find every index out of range and
    // return the default. Setting an index from code does not emit activated, so the song is not
    // touched here.
    rightSoundCombo->setCurrentIndex(storedSound(KEY_RIGHT_SOUND));
    wrongSoundCombo->setCurrentIndex(storedSound(KEY_WRONG_SOUND));

    int low = 0;
    int high = 0;
    m_settings->keyboardRange(&low, &high);
    // The same test as at start-up and in the MIDI setup: "None (PC Keyboard)" is stored
    // for the computer keyboard, and a port whose name begins with "none" is a real one.
    if (m_settings->value(KEY_MIDI_INPUT).startsWith(QLatin1String("None"))) {
        // The computer keyboard has a fixed range, so the edits only show it. Being disabled, they
        // also keep accept() from storing it over the range of a real keyboard.
        low = CPcKeyboard::LOWEST_NOTE;
        high = CPcKeyboard::HIGHEST_NOTE;
        lowestNoteEdit->setEnabled(false);
        highestNoteEdit->setEnabled(false);
        resetButton->setEnabled(false);
    }
    lowestNoteEdit->setText(QString::number(low));
    highestNoteEdit->setText(QString::number(high));
    refreshInfoText();

    rightVolumeLabel->hide();
    rightVolumeSpin->hide();
    wrongVolumeLabel->hide();
    wrongVolumeSpin->hide();
}

// Stored sounds are list indices: 0 "(None)", n the General MIDI program n counted from 1.
// A value outside the list reads as the default, so that a list always has a choice.
int GuiKeyboardSetupDialog::storedSound(const CSettingsKey<int> &key) const
{
    const int sound = m_settings->value(key);
    if (sound < 0 || sound >= rightSoundCombo->count())
        return key.defaultValue;
    return sound;
}

void GuiKeyboardSetupDialog::refreshInfoText()
{
    keyboardInfoText->clear();

    const int low = noteValue(lowestNoteEdit);
    const int high = noteValue(highestNoteEdit);
    // Writes the bounded numbers back, so the user sees the values that will be used. setText()
    // does not emit editingFinished, so this does not call itself again.
    lowestNoteEdit->setText(QString::number(low));
    highestNoteEdit->setText(QString::number(high));
    // The distance between the end notes, not the number of keys: 21 to 108 gives 87, shown as 7
    // octaves and 3 semitones.
    const int range = high - low;

    keyboardInfoText->append(paragraph("black", tr("Choose the right and wrong sound for your playing.")));
    if (!lowestNoteEdit->isEnabled())
        keyboardInfoText->append(paragraph(
            "black", tr("You can use the PC keyboard instead of a MIDI keyboard; 'x' is middle C.")));
    else if (range < 1)
        keyboardInfoText->append(paragraph("red", tr("Opps, you have <b>0 notes</b> on your keyboard!")));
    else
        keyboardInfoText->append(paragraph(
            "black", tr("Your keyboard range is <b>octaves %1</b> and <b>semitones %2</b>; 60 is middle C.")
                         .arg(range / 12)
                         .arg(range % 12)));
}

void GuiKeyboardSetupDialog::applySounds()
{
    // Turns a list index into a program counted from 0, with -1 for "(None)": index 1 becomes
    // program 0.
    m_song->setPianistSounds(rightSoundCombo->currentIndex() - 1, wrongSoundCombo->currentIndex() - 1, true);
}

void GuiKeyboardSetupDialog::on_rightSoundCombo_activated(int)
{
    applySounds();
}

void GuiKeyboardSetupDialog::on_wrongSoundCombo_activated(int)
{
    applySounds();
}

void GuiKeyboardSetupDialog::playTestNote(bool pressed)
{
    // Plays through the computer keyboard's path, where 'x' is middle C, so the test sounds as a
    // played note would. Each press needs its release to end the note.
    m_song->pcKeyEvent('x', pressed);
}

void GuiKeyboardSetupDialog::on_rightTestButton_pressed()
{
    m_song->setForceWrongSound(false);
    playTestNote(true);
}

void GuiKeyboardSetupDialog::on_rightTestButton_released()
{
    playTestNote(false);
}

void GuiKeyboardSetupDialog::on_wrongTestButton_pressed()
{
    // The flag outlasts the button's release; the right-hand test, accept() and reject() each
    // clear it.
    m_song->setForceWrongSound(true);
    playTestNote(true);
}

void GuiKeyboardSetupDialog::on_wrongTestButton_released()
{
    playTestNote(false);
}

void GuiKeyboardSetupDialog::on_resetButton_clicked(bool)
{
    lowestNoteEdit->setText(QStringLiteral("0"));
    highestNoteEdit->setText(QStringLiteral("127"));
    // Setting the text from code does not emit editingFinished, so the information text has to be
    // refreshed here.
    refreshInfoText();
}

void GuiKeyboardSetupDialog::on_lowestNoteEdit_editingFinished()
{
    refreshInfoText();
}

void GuiKeyboardSetupDialog::on_highestNoteEdit_editingFinished()
{
    refreshInfoText();
}

void GuiKeyboardSetupDialog::keyPressEvent(QKeyEvent *event)
{
    // Keys that are not piano keys keep their dialog meaning (Escape cancels).
    if (!pcKeyboardEvent(m_song, event, false))
        QDialog::keyPressEvent(event);
}

void GuiKeyboardSetupDialog::keyReleaseEvent(QKeyEvent *event)
{
    // Releases take the same way as presses, so that a note begun by a key is also ended by it.
    if (!pcKeyboardEvent(m_song, event, false))
        QDialog::keyReleaseEvent(event);
}

void GuiKeyboardSetupDialog::accept()
{
    const int rightSound = rightSoundCombo->currentIndex();
    m_settings->setValue(KEY_RIGHT_SOUND, rightSound);
    m_settings->setValue(KEY_WRONG_SOUND, wrongSoundCombo->currentIndex());
    m_settings->setValue(KEY_RIGHT_SOUND_PREVIOUS, rightSound);

    const int low = noteValue(lowestNoteEdit);
    const int high = noteValue(highestNoteEdit);
    // The range is applied to the running part in either case, but stored only if the user could
    // edit it.
    pianistPart().setNoteRange(low, high);
    if (lowestNoteEdit->isEnabled()) {
        m_settings->setValue(KEY_LOWEST_NOTE, low);
        m_settings->setValue(KEY_HIGHEST_NOTE, high);
    }

    m_song->setForceWrongSound(false);
    // Comes after the new range is set, so that the chords are built again with it.
    m_song->rebuildWantedChords();
    QDialog::accept();
}

void GuiKeyboardSetupDialog::reject()
{
    m_song->setForceWrongSound(false);
    // The settings still hold the sounds from before the dialog, as only accept() writes them.
    m_song->setPianistSounds(storedSound(KEY_RIGHT_SOUND) - 1, storedSound(KEY_WRONG_SOUND) - 1, true);
    QDialog::reject();
}
