// SPDX-License-Identifier: GPL-3.0-or-later
#include "GuiTopBar.h"

#include "GuiLoopingPopup.h"
#include "Resources.h"
#include "SettingsKeys.h"
#include "Song.h"
#include "StavePlacement.h"
#include "TrackList.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLayout>
#include <QSettings>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>

namespace {

// Lays out the bar's controls in one or two rows and passes what the user sets in them to the
// song. Most changes made from code go the same way: they set a box, and the box's change signal
// runs the slot that updates the song. The slots that need a song return early until attachSong
// has given one. The key signature is not kept here but in CStavePlacement, so the key list is
// selected again from there whenever its names change. The metronome and speed-up choices are also
// written to the settings.
const int KEY_COUNT = 13;
const int KEY_OFFSET = 6; // entry i stands for key signature i - 6
const int ROW_HEIGHT = 30;
const int ROW_MARGIN = 9;

// The key names exactly as shown, trailing blanks included.
const char *const MAJOR_KEY_NAMES[KEY_COUNT] = {"Gb", "Db", "Ab", "Eb", "Bb", "F ", "C",
                                                "G ", "D ", "A ", "E ", "B ", "F#"};
// Each entry is the relative minor of the major key at the same index, as both share a signature:
// entry 6 is C above and A here. Keep the two lists in step.
const char *const MINOR_KEY_NAMES[KEY_COUNT] = {"Eb", "Bb", "F",  "C",  "G",  "D ", "A",
                                                "E ", "B ", "F#", "C#", "G#", "D#"};

} // namespace

// Entry i belongs to the major key i semitones above C. The values -5 to 6 occur once each, so a
// signature leads back to a single position.
const int GuiTopBar::SEMITONE_KEY_SIGNATURES[12] = {0, -5, 2, -3, 4, -1, 6, 1, -4, 3, -2, 5};

// Finds the key's semitone position, shifts it and reads the signature there. From C (0), diff 2
// gives position 2 and signature 2, D major; diff -1 gives position 11 and signature 5, B major.
// The result is never -6: six flats come back as six sharps.
int GuiTopBar::transposedKeySignature(int keySignature, int diff)
{
    if (keySignature == -6)
        keySignature = 6; // Gb and F# are the same semitone
    int position = 0;     // a key outside the table (seven flats or sharps) counts as C
    for (int i = 0; i < 12; ++i) {
        if (SEMITONE_KEY_SIGNATURES[i] == keySignature) {
            position = i;
            break;
        }
    }
    // The remainder of a negative number is negative in C++, so 12 is added before the second
    // remainder to keep the index within 0 to 11.
    const int shifted = ((position + diff) % 12 + 12) % 12;
    return SEMITONE_KEY_SIGNATURES[shifted];
}

GuiTopBar::GuiTopBar(QWidget *parent, QSettings *settings) : QWidget(parent)
{
    initResources();
    m_settings = settings;
    // Null before setupUi connects the slots by name, so the values set below reach slots that
    // return at once.
    m_song = nullptr;
    m_songEnded = false;
    setupUi(this);
    if (parent)
        parent->installEventFilter(this);

    // The range comes before the value, because a spin box clamps a value to the range it has at
    // that moment.
    speedSpin->setMaximum(200);
    speedSpin->setMinimum(20);
    speedSpin->setSuffix(" %");
    speedSpin->setSingleStep(2);
    speedSpin->setValue(100);

    transposeSpin->setMaximum(12);
    transposeSpin->setMinimum(-12);

    majorCombo->addItem(tr("Major"));
    majorCombo->addItem(tr("Minor"));
    loopingBarsPopupButton->setToolTip(
        tr("Repeat bars: how many bars play again and again from the start bar"));
    // Must come before buildRows, which collects the controls it finds in the form's row; a button
    // added later would be dropped when the rows are next rearranged.
    addPracticeControls();
    buildRows();
    setMaximumHeight(ROW_HEIGHT);
    // A window narrower than the bar (the first run's 800 pixels with the side panel
    // shown) puts the right half of the controls on a second row; narrower still, it
    // cuts off the rows' right ends rather than squeezing every control or widening the
    // window; see keepNaturalWidth.
    setMinimumWidth(1);
}

void GuiTopBar::buildRows()
{
    // The form's one row of controls, in order, becomes up to two rows.
    QLayout *form = layout();
    QBoxLayout *controls = nullptr;
    for (int i = 0; form && i < form->count() && !controls; ++i) {
        auto *box = qobject_cast<QBoxLayout *>(form->itemAt(i)->layout());
        if (box && box->indexOf(playButton) >= 0)
            controls = box;
    }
    // Without such a row the form's layout stays, m_controlCount remains 0 and keepNaturalWidth
    // does no rearranging.
    if (!controls)
        return;
    m_formMinimumHeight = minimumHeight();
    // Items that are not widgets, such as spacers, are left out and go with the old layout. At
    // most MAX_CONTROLS widgets are taken, so raise it before the row outgrows it.
    for (int i = 0; i < controls->count() && m_controlCount < MAX_CONTROLS; ++i) {
        if (QWidget *widget = controls->itemAt(i)->widget()) {
            if (widget == label)
                m_secondRowFrom = m_controlCount;
            m_controls[m_controlCount++] = widget;
        }
    }
    const int spacing = controls->spacing();
    // A widget holds one layout at a time, so the old one has to go before the new one is
    // installed. The spacing is read first because the inner row is deleted along with the form's
    // layout.
    delete form; // the widgets stay, children of the bar
    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(ROW_MARGIN, 0, ROW_MARGIN, 0);
    rows->setSpacing(2);
    for (QHBoxLayout *&row : m_rows) {
        row = new QHBoxLayout;
        row->setSpacing(spacing);
        rows->addLayout(row);
    }
    arrangeRows(false);
}

// Margins, size hints and the gaps between controls: three controls of 50, 60 and 70 with a
// spacing of 6 need 18 + 180 + 12 = 210 pixels.
int GuiTopBar::oneRowWidth() const
{
    int width = 2 * ROW_MARGIN;
    for (int i = 0; i < m_controlCount; ++i)
        width += m_controls[i]->sizeHint().width() + (i > 0 ? m_rows[0]->spacing() : 0);
    return width;
}

// Empties both rows and deals the controls out again in their stored order, so it can be called in
// either direction.
void GuiTopBar::arrangeRows(bool twoRows)
{
    if (!m_rows[0])
        return;
    m_twoRows = twoRows;
    for (QHBoxLayout *row : m_rows) {
        while (QLayoutItem *item = row->takeAt(0))
            delete item; // the layout item only; its widget stays
    }
    for (int i = 0; i < m_controlCount; ++i)
        m_rows[twoRows && i >= m_secondRowFrom ? 1 : 0]->addWidget(m_controls[i]);
    for (QHBoxLayout *row : m_rows)
        row->addStretch();
    setMaximumHeight(twoRows ? 2 * ROW_HEIGHT : ROW_HEIGHT);
    // In two rows the height is fixed at 60; in one row the form's own minimum is kept, but not
    // above the maximum of 30.
    setMinimumHeight(twoRows ? 2 * ROW_HEIGHT : qMin(m_formMinimumHeight, ROW_HEIGHT));
}

void GuiTopBar::attachSong(CSong *song)
{
    m_song = song;
    fillKeyCombo(true);
}

void GuiTopBar::addPracticeControls()
{
    // Its shortcut works anywhere in the window: the action belongs to the bar.
    m_metronomeAction = new QAction(tr("Metronome"), this);
    m_metronomeAction->setObjectName(QStringLiteral("metronomeAction"));
    m_metronomeAction->setCheckable(true);
    m_metronomeAction->setShortcut(tr("Ctrl+M"));
    m_metronomeAction->setToolTip(tr("Metronome on or off (Ctrl+M)"));
    connect(m_metronomeAction, &QAction::toggled, this, &GuiTopBar::chooseMetronome);
    addAction(m_metronomeAction);
    m_metronomeButton = new QToolButton(this);
    m_metronomeButton->setObjectName(QStringLiteral("metronomeButton"));
    // The button takes its text, tip and checked state from the action, so a click and the
    // shortcut both end in chooseMetronome.
    m_metronomeButton->setDefaultAction(m_metronomeAction);

    // The speed-up's own box, for the main window to place (the side panel has room).
    m_speedUpBox = new QGroupBox(tr("Practice"), this);
    m_speedUpBox->setObjectName(QStringLiteral("speedUpBox"));
    m_speedUpCheck = new QCheckBox(tr("Speed up after"), m_speedUpBox);
    m_speedUpCheck->setObjectName(QStringLiteral("speedUpCheck"));
    m_speedUpCheck->setToolTip(tr("While bars repeat: after this many repetitions in a row at 90 % accuracy "
                                  "or better, the speed rises by 5, up to 100 %"));
    m_speedUpSpin = new QSpinBox(m_speedUpBox);
    m_speedUpSpin->setObjectName(QStringLiteral("speedUpSpin"));
    m_speedUpSpin->setRange(1, CSpeedUp::MAX_REPETITIONS);
    m_speedUpSpin->setValue(KEY_SPEED_UP_REPETITIONS.defaultValue);
    m_speedUpSpin->setSuffix(tr(" loops"));
    m_speedUpSpin->setToolTip(m_speedUpCheck->toolTip());
    auto *row = new QHBoxLayout(m_speedUpBox);
    row->addWidget(m_speedUpCheck);
    row->addWidget(m_speedUpSpin);
    row->addStretch();
    m_speedUpBox->hide();
    // Connected only after the default count is set: chooseSpeedUp stores both choices and could
    // otherwise overwrite the saved ones before applyPracticeSettings reads them.
    connect(m_speedUpCheck, &QCheckBox::toggled, this, &GuiTopBar::chooseSpeedUp);
    connect(m_speedUpSpin, qOverload<int>(&QSpinBox::valueChanged), this, &GuiTopBar::chooseSpeedUp);

    // Beside the play buttons, where a narrow window does not cut it off.
    if (auto *bar = qobject_cast<QBoxLayout *>(layout())) {
        for (int i = 0; i < bar->count(); ++i) {
            auto *box = qobject_cast<QBoxLayout *>(bar->itemAt(i)->layout());
            if (box && box->indexOf(playButton) >= 0) {
                box->insertWidget(box->indexOf(playButton) + 1, m_metronomeButton);
                break;
            }
        }
    }
}

void GuiTopBar::applyPracticeSettings()
{
    if (!m_settings)
        return;
    // All read before any is shown: showing one stores them all.
    const bool metronome = m_settings->value(KEY_METRONOME.name, KEY_METRONOME.defaultValue).toBool();
    const bool speedUp = m_settings->value(KEY_SPEED_UP.name, KEY_SPEED_UP.defaultValue).toBool();
    const int repetitions =
        m_settings->value(KEY_SPEED_UP_REPETITIONS.name, KEY_SPEED_UP_REPETITIONS.defaultValue).toInt();
    // Signals are blocked and the two choose methods called by hand, since a control that already
    // has the value would emit nothing and the song would not be told.
    const QSignalBlocker blockAction(m_metronomeAction);
    const QSignalBlocker blockCheck(m_speedUpCheck);
    const QSignalBlocker blockSpin(m_speedUpSpin);
    m_metronomeAction->setChecked(metronome);
    m_speedUpCheck->setChecked(speedUp);
    m_speedUpSpin->setValue(repetitions);
    chooseMetronome(m_metronomeAction->isChecked());
    chooseSpeedUp();
}

void GuiTopBar::chooseMetronome(bool on)
{
    if (m_song)
        m_song->metronome().setEnabled(on);
    if (m_settings)
        m_settings->setValue(KEY_METRONOME.name, on);
}

// Stores the choices even without a song. The count is passed on before the switch, and setEnabled
// is called only on a real change, so altering the count alone does not switch the speed-up on
// again.
void GuiTopBar::chooseSpeedUp()
{
    if (m_song) {
        m_song->speedUp().setRepetitions(m_speedUpSpin->value());
        if (m_song->speedUp().isEnabled() != m_speedUpCheck->isChecked())
            m_song->speedUp().setEnabled(m_speedUpCheck->isChecked());
    }
    if (m_settings) {
        m_settings->setValue(KEY_SPEED_UP.name, m_speedUpCheck->isChecked());
        m_settings->setValue(KEY_SPEED_UP_REPETITIONS.name, m_speedUpSpin->value());
    }
}

void GuiTopBar::showSongSpeed()
{
    // Rounded, so that a factor a hair below 1.05 does not show as 104. If the number changes, the
    // box's slot sets the song's factor from it, within the box's 20 to 200.
    if (m_song)
        speedSpin->setValue(qRound(m_song->speedFactor() * 100.0f));
}

void GuiTopBar::setStartBar(double bar)
{
    // A box set to the value it already has emits no signal, so the slot is called directly. Bar 4
    // shows as 5.0 and the slot turns it back into 4.
    if (startBarSpin->value() == bar + 1.0)
        on_startBarSpin_valueChanged(bar + 1.0); // the song may have been elsewhere
    else
        startBarSpin->setValue(bar + 1.0);
}

void GuiTopBar::fillKeyCombo(bool major)
{
    const char *const *names = major ? MAJOR_KEY_NAMES : MINOR_KEY_NAMES;
    keyCombo->clear();
    for (int i = 0; i < KEY_COUNT; ++i)
        keyCombo->addItem(QString::fromLatin1(names[i]));
    // Refilling loses the selection, so it is made again from the score. With false this does not
    // come back here, which ends the mutual calls.
    resetControls(false);
}

void GuiTopBar::resetControls(bool full)
{
    if (full) {
        // A song whose file states a minor key opens with the minor names.
        const bool minor = m_song && m_song->trackList()->keyIsMinor();
        majorCombo->setCurrentIndex(minor ? 1 : 0);
        fillKeyCombo(!minor);
        transposeSpin->setValue(0);
        startBarSpin->setValue(1.0);
    }
    // Read after the transposition was zeroed, as that may have shifted the key signature.
    // Signature -3 gives index 3, "Eb" in the major list; seven flats or sharps fall outside the
    // list and leave the selection alone.
    const int index = m_song ? CStavePlacement::getKeySignature() + KEY_OFFSET : 0;
    if (index >= 0 && index < keyCombo->count())
        keyCombo->setCurrentIndex(index);
}

void GuiTopBar::showPlayState(bool playing, bool songEnded)
{
    // Only sets the mark; passing false does not clear it. The two play slots do that.
    if (songEnded)
        m_songEnded = true;
    if (playing) {
        playButton->setIcon(QIcon(":/images/stop.png"));
        playButton->setToolTip("");
        playFromStartButton->setToolTip("");
    } else {
        playButton->setIcon(QIcon(":/images/play.png"));
        playButton->setToolTip(tr("Start and stop playing music"));
        playFromStartButton->setToolTip(tr("Playing music from the beginning"));
    }
}

void GuiTopBar::on_playButton_clicked(bool)
{
    if (!m_song)
        return;
    // Rewinds before the play state is toggled, so a click after the end starts the song over.
    if (m_songEnded)
        m_song->rewind();
    m_songEnded = false;
    const bool playing = !m_song->isPlaying();
    m_song->setPlaying(playing);
    showPlayState(playing, false);
}

void GuiTopBar::on_playFromStartButton_clicked(bool)
{
    if (!m_song)
        return;
    m_songEnded = false;
    m_song->restartPlaying();
    showPlayState(true, false);
}

void GuiTopBar::on_speedSpin_valueChanged(int speed)
{
    if (!m_song)
        return;
    m_song->setSpeedFactor(speed / 100.0f);
}

void GuiTopBar::on_startBarSpin_valueChanged(double bar)
{
    if (!m_song)
        return;
    m_song->setPlaying(false);
    showPlayState(false, false);
    m_song->setStartBar(bar - 1.0); // musicians count bars from 1
}

void GuiTopBar::on_transposeSpin_valueChanged(int value)
{
    if (!m_song)
        return;
    // The song still holds the old transposition here, so it must be read before setTransposition.
    // Going from 2 to 5 gives diff 3, and a score in D (2) moves to F (-1). The shift starts from
    // the key now shown, including one the user picked.
    const int diff = value - m_song->transposition();
    const int keySignature = transposedKeySignature(CStavePlacement::getKeySignature(), diff);
    CStavePlacement::setKeySignature(keySignature);
    keyCombo->setCurrentIndex(keySignature + KEY_OFFSET);
    m_song->setTransposition(value);
    m_song->addEventBits(EVENT_REDRAW);
}

void GuiTopBar::on_keyCombo_activated(int index)
{
    if (!m_song)
        return;
    CStavePlacement::setKeySignature(index - KEY_OFFSET);
    m_song->refreshScore();
}

void GuiTopBar::on_majorCombo_activated(int index)
{
    // Changes the names, not the signature: "C" becomes "A" at the same index.
    fillKeyCombo(index == 0);
}

void GuiTopBar::on_saveBarButton_clicked(bool)
{
    if (!m_song)
        return;
    // Goes through the box, whose change signal stops playing and sets the song's start bar.
    startBarSpin->setValue(m_song->barPosition() + 1.0);
}

void GuiTopBar::on_loopingBarsPopupButton_clicked(bool)
{
    if (!m_song)
        return;
    m_song->setPlaying(false);
    showPlayState(false, false);

    QPoint pos = mapToGlobal(loopingBarsPopupButton->pos());
    pos.ry() += loopingBarsPopupButton->height() + 2;
    pos.rx() -= 5;
    auto *popup = new GuiLoopingPopup(loopingBarsPopupButton);
    popup->attachSong(m_song);
    popup->move(pos);
    popup->show();
}

bool GuiTopBar::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    // A changed control sends a layout request and a changed bar a resize; either can alter
    // whether one row fits.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize)
        keepNaturalWidth();
    return handled;
}

void GuiTopBar::keepNaturalWidth()
{
    if (m_controlCount > 0) {
        const bool twoRows = width() < oneRowWidth();
        // Rearranging causes another layout request, which leads back here; this check ends the
        // cycle. The width is compared with that of one row whatever the present arrangement, so
        // the result does not flip back and forth.
        if (twoRows != m_twoRows)
            arrangeRows(twoRows);
    }
    // The layout has just been fitted into the bar's own width; give it at least its
    // natural width again, so the controls keep their sizes and the overflow is clipped.
    if (QLayout *barLayout = layout()) {
        const int natural = barLayout->sizeHint().width();
        if (width() < natural)
            barLayout->setGeometry(QRect(0, 0, natural, height()));
    }
}

// Sees the keys delivered to the parent, on which the constructor installed it. Returning true
// stops an arrow key from going further; each press moves the speed by the box's step of 2, within
// its range.
bool GuiTopBar::eventFilter(QObject *object, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Up) {
            speedSpin->stepUp();
            return true;
        }
        if (key == Qt::Key_Down) {
            speedSpin->stepDown();
            return true;
        }
    }
    return QWidget::eventFilter(object, event);
}
