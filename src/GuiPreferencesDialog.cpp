// SPDX-License-Identifier: GPL-3.0-or-later
#include "GuiPreferencesDialog.h"

#include "GLView.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "Song.h"
#include "Translations.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>

// Lets the pianist edit options of the song, its metronome, the score view and the settings. The
// constructor adds the language group to the form's widgets; init() then hands over the objects
// and loads their present values, and must run before accept(), which uses them unchecked.
// accept() changes the live objects and stores the result, while the language and the two choices
// about parts go into the settings alone, to be read later.
GuiPreferencesDialog::GuiPreferencesDialog(QWidget *parent) : QDialog(parent)
{
    setupUi(this);
    setWindowTitle(tr("Preferences"));

    auto *group = new QGroupBox(tr("Language"), this);
    group->setObjectName(QStringLiteral("languageGroup"));
    auto *grid = new QGridLayout(group);
    grid->addWidget(new QLabel(tr("Language:"), group), 0, 0);
    m_languageCombo = new QComboBox(group);
    m_languageCombo->setObjectName(QStringLiteral("languageCombo"));
    // The code goes along as the entry's data, and init() and accept() work with that, not with
    // the name shown. An empty code is the system's language.
    m_languageCombo->addItem(tr("System language"), QString());
    for (const CLanguage &language : LANGUAGES)
        m_languageCombo->addItem(QString::fromUtf8(language.name), QString::fromLatin1(language.code));
    grid->addWidget(m_languageCombo, 0, 1);
    auto *note = new QLabel(tr("The language takes effect at the next start."), group);
    note->setWordWrap(true);
    grid->addWidget(note, 1, 0, 1, 2);
    // Placed just before the buttons, which stay last in the dialog.
    if (auto *box = qobject_cast<QBoxLayout *>(layout()))
        box->insertWidget(box->indexOf(buttonBox), group);
}

void GuiPreferencesDialog::init(CSong *song, CSettings *settings, CGLView *glView)
{
    m_song = song;
    m_settings = settings;
    m_glView = glView;

    videoOptimiseCheck->setChecked(m_glView->m_openGlOptimise);
    timingMarkersCheck->setChecked(m_song->timingMarkers());
    showNoteNamesCheck->setChecked(m_settings->noteNamesShown());

    // The list index is the conductor's stop point choice; a choice the list does not
    // have (a damaged settings file) shows as the automatic one.
    followStopPointCombo->addItem(tr("Automatic (Recommended)"));
    followStopPointCombo->addItem(tr("On the Beat"));
    followStopPointCombo->addItem(tr("After the Beat"));
    // With three rows, 0 to 2 select their own row; -1 or 3 select row 0, and OK then stores that.
    const int stopPoint = m_song->stopPointMode();
    followStopPointCombo->setCurrentIndex(
        stopPoint >= 0 && stopPoint < followStopPointCombo->count() ? stopPoint : 0);

    // A stored code that no entry has gives -1 and shows as the system's language.
    const int language = m_languageCombo->findData(m_settings->value(KEY_LANGUAGE));
    m_languageCombo->setCurrentIndex(language >= 0 ? language : 0);

    countInCheck->setChecked(m_song->metronome().isCountInEnabled());
    metronomeVolumeSpin->setValue(m_song->metronome().volume());

    // The song reads these when it opens a file; the open song keeps its parts.
    partsByTrackCheck->setChecked(m_settings->value(KEY_PARTS_BY_TRACK));
    handsByMusicCheck->setChecked(m_settings->value(KEY_HANDS_BY_MUSIC));
}

void GuiPreferencesDialog::accept()
{
    m_glView->m_openGlOptimise = videoOptimiseCheck->isChecked();
    m_settings->setValue(KEY_OPENGL_OPTIMISE, m_glView->m_openGlOptimise);

    m_song->setTimingMarkers(timingMarkersCheck->isChecked());
    // Stored as the song reports it, not as the box has it, so that the settings agree with the
    // live value even if the setter adjusts it. The stop point, the count-in and the volume are
    // handled in the same way.
    m_settings->setValue(KEY_TIMING_MARKERS, m_song->timingMarkers());

    m_settings->setNoteNames(showNoteNamesCheck->isChecked());

    m_song->setStopPointMode(followStopPointCombo->currentIndex());
    m_settings->setValue(KEY_STOP_POINT_MODE, m_song->stopPointMode());

    m_song->metronome().setCountInEnabled(countInCheck->isChecked());
    m_settings->setValue(KEY_COUNT_IN, m_song->metronome().isCountInEnabled());
    m_song->metronome().setVolume(metronomeVolumeSpin->value());
    m_settings->setValue(KEY_METRONOME_VOLUME, m_song->metronome().volume());

    m_settings->setValue(KEY_LANGUAGE, m_languageCombo->currentData().toString());
    m_settings->setValue(KEY_PARTS_BY_TRACK, partsByTrackCheck->isChecked());
    m_settings->setValue(KEY_HANDS_BY_MUSIC, handsByMusicCheck->isChecked());

    QDialog::accept();
}
