// SPDX-License-Identifier: GPL-3.0-or-later
#include "Window.h"

#include "DemoSongbook.h"
#include "GLView.h"
#include "GuiBarRuler.h"
#include "GuiKeyboardSetupDialog.h"
#include "GuiMidiSetupDialog.h"
#include "GuiNoticeBar.h"
#include "SongSource.h"
#include "GuiPreferencesDialog.h"
#include "GuiSidePanel.h"
#include "GuiSongDetailsDialog.h"
#include "GuiTopBar.h"
#include "Log.h"
#include "OpenGLCheck.h"
#include "MidiDeviceSynth.h"
#include "PcKeyEvents.h"
#include "PcKeyboard.h"
#include "Resources.h"
#include "RunSummary.h"
#include "ScoreArea.h"
#include "MicrophoneInput.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "Song.h"
#include "SpeedUp.h"
#include "SongHistory.h"
#include "StartupOptions.h"
#include "Translations.h"
#include "Chord.h"

#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QFile>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QHBoxLayout>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QVBoxLayout>

Window::Window() : QMainWindow()
{
    parseCommandLine();
    // Before the view exists, so that its context takes the format.
    applySwapIntervalOption();
    QCoreApplication::setOrganizationName("Keyvane");
    QCoreApplication::setOrganizationDomain("keyvane.org");
    QCoreApplication::setApplicationName("Keyvane");

    m_settings = std::make_unique<CSettings>();
    // Before the first text of the window is made.
    installTranslation(m_settings->value(KEY_LANGUAGE));

    initResources();
    setWindowIcon(QIcon(":/images/Logo32x32.png"));
    setWindowTitle(tr("Keyvane"));

    m_glView = new CGLView(this, m_settings.get());
    connect(m_glView, &CGLView::songEvents, this, &Window::songEventUpdate);
    m_song = m_glView->getSongObject();
    m_score = m_glView->getScoreObject();

    auto *mainLayout = new QHBoxLayout;
    auto *columnLayout = new QVBoxLayout;

    m_sidePanel = new GuiSidePanel(this, m_settings.get());
    m_topBar = new GuiTopBar(this, m_settings.get());
    m_settings->setSong(m_song);
    connectStore(*m_settings, m_sidePanel, m_topBar, this);

    mainLayout->addWidget(m_sidePanel);
    m_barRuler = new GuiBarRuler(this);
    columnLayout->addWidget(m_topBar);
    columnLayout->addWidget(m_barRuler);
    m_noticeBar = new GuiNoticeBar(this);
    connect(m_noticeBar, &GuiNoticeBar::soundSetupWanted, this, &Window::showMidiSetup);
    connect(m_settings.get(), &CSettings::songRefused, m_noticeBar,
            [this](const QString &, const QString &message) { m_noticeBar->showMessage(message); });
    columnLayout->addWidget(m_noticeBar);
    columnLayout->addWidget(m_glView, 1); // all the height the bars above leave
    mainLayout->addLayout(columnLayout);

    m_song->prepare(m_score);
    m_song->setNoteNamesShown(m_settings->noteNamesShown());
    m_song->setPartOptionsSource([settings = m_settings.get()] { return settings->partOptions(); });
    m_glView->init();

    m_sidePanel->attachSong(m_song, m_song->trackList());
    m_topBar->attachSong(m_song);
    m_barRuler->attach(m_song, m_topBar);
    if (auto *column = qobject_cast<QBoxLayout *>(m_sidePanel->layout())) {
        column->insertWidget(column->count() - 1, m_topBar->speedUpBox()); // above the closing spacer
        m_topBar->speedUpBox()->show();
    }

    // The speed-up only raises a speed below the song's own.
    connect(m_topBar->speedUpCheck(), &QCheckBox::toggled, this, [this](bool on) {
        if (on && m_topBar->speed() >= CSpeedUp::TOP_PERCENT)
            m_glView->announce(tr("The speed-up raises speeds below %1 %: lower the speed to use it")
                                   .arg(int(CSpeedUp::TOP_PERCENT)),
                               2 * CGLView::ANNOUNCEMENT_MS);
    });

    createActions();
    createMenus();
    readWindowSettings();

    auto *centralWin = new QWidget;
    centralWin->setLayout(mainLayout);
    setCentralWidget(centralWin);
    m_glView->setFocus(Qt::ActiveWindowFocusReason);
    // The piano keys play whichever of the window's widgets has the focus.
    qApp->installEventFilter(this);

    // Stored sounds are 1-based program numbers with 0 = none; the song takes 0-based.
    const int wrongSound = m_settings->value(KEY_WRONG_SOUND);
    const int rightSound = m_settings->value(KEY_RIGHT_SOUND);
    m_song->setPianistSounds(rightSound - 1, wrongSound - 1, true);

    const QString input = m_settings->value(KEY_MIDI_INPUT);
    if (input.startsWith("None")) {
        pianistPart().setNoteRange(58, 75); // the keys of the PC keyboard
    } else {
        int lowest = 0;
        int highest = 0;
        m_settings->keyboardRange(&lowest, &highest);
        pianistPart().setNoteRange(lowest, highest);
    }

    m_song->setOutputLatency(m_settings->midiLatency());

    m_glView->m_openGlOptimise = false;
    m_glView->m_openGlOptimise = m_settings->value(KEY_OPENGL_OPTIMISE);

    m_song->setTimingMarkers(m_settings->value(KEY_TIMING_MARKERS));
    m_song->setStopPointMode(m_settings->value(KEY_STOP_POINT_MODE));
    m_song->metronome().setVolume(m_settings->value(KEY_METRONOME_VOLUME));
    m_song->metronome().setCountInEnabled(m_settings->value(KEY_COUNT_IN));
    m_topBar->applyPracticeSettings();

    m_song->microphone()->setDevice(m_settings->value(KEY_MICROPHONE_DEVICE).toStdString());
    m_song->microphone()->setNoiseFloor(float(m_settings->value(KEY_MICROPHONE_NOISE_FLOOR)));
    m_song->openPortByName(0, input.toUtf8().toStdString());

    connect(m_settings.get(), &CSettings::songLoaded, m_settings.get(), &CSettings::addRecentSong);
    openStartSong();

    show();

    const QString output = m_settings->value(KEY_MIDI_OUTPUT);
    m_song->synthDevice()->setSoundFontPath(
        QFile::encodeName(m_settings->value(KEY_SOUND_FONT)).toStdString());
    if (!m_song->openPortByName(1, output.toUtf8().toStdString())) {
        setSoundless(true);
        showMidiSetup();
    }
}

void Window::openStartSong()
{
    const QString song = startupOptions().songFile;
    if (!song.isEmpty()) {
        const QString problem = songFileProblem(song);
        if (problem.isEmpty()) {
            // Only named: a song opened from a downloads folder makes no book of it.
            m_settings->openSongPath(song, CSettings::BookChoice::Named);
            return;
        }
        m_noticeBar->showMessage(songFileProblemText(song, problem));
    }
    // A first run opens the demo songbook's first song.
    if (m_settings->value(KEY_CURRENT_SONG).isEmpty()) {
        const QString first = firstSongOf(demoSongbookPath());
        if (!first.isEmpty())
            m_settings->openSongPath(first);
    } else {
        m_settings->restoreLastSong();
    }
}

void Window::setSoundless(bool soundless)
{
    m_noticeBar->setNoSoundShown(soundless);
}

Window::~Window()
{
    qApp->removeEventFilter(this);
    // The store goes first, before the window's parts that point to it (Qt's children).
    m_settings.reset();
}

void Window::createActions()
{
    m_openAct = new QAction(QIcon(":/images/open.png"), tr("&Open..."), this);
    m_openAct->setShortcut(tr("Ctrl+O"));
    m_openAct->setStatusTip(tr("Open an existing file"));
    connect(m_openAct, &QAction::triggered, this, &Window::open);

    m_exitAct = new QAction(tr("E&xit"), this);
    m_exitAct->setShortcut(tr("Ctrl+Q"));
    m_exitAct->setStatusTip(tr("Exit the application"));
    connect(m_exitAct, &QAction::triggered, this, &Window::close);

    m_aboutAct = new QAction(tr("&About"), this);
    m_aboutAct->setStatusTip(tr("Show the application's About box"));
    connect(m_aboutAct, &QAction::triggered, this, &Window::about);

    m_midiSetupAct = new QAction(tr("&Midi Setup ..."), this);
    m_midiSetupAct->setShortcut(tr("Ctrl+S"));
    m_midiSetupAct->setStatusTip(tr("Setup the Midi input and output"));
    connect(m_midiSetupAct, &QAction::triggered, this, &Window::showMidiSetup);

    m_keyboardSetupAct = new QAction(tr("&Keyboard setting ..."), this);
    m_keyboardSetupAct->setShortcut(tr("Ctrl+K"));
    m_keyboardSetupAct->setStatusTip(tr("Setup the Midi input and output"));
    connect(m_keyboardSetupAct, &QAction::triggered, this, &Window::showKeyboardSetup);

    m_sidePanelAct = new QAction(tr("&Show/Hide the side panel"), this);
    m_sidePanelAct->setShortcut(tr("F11"));
    connect(m_sidePanelAct, &QAction::triggered, this, &Window::toggleSidePanel);

    m_pianoKeyboardAct = new QAction(tr("Piano Keyboard"), this);
    m_pianoKeyboardAct->setCheckable(true);
    m_pianoKeyboardAct->setChecked(m_settings->value(KEY_PIANO_KEYBOARD));
    // The small-screen layout has no room for it.
    m_pianoKeyboardAct->setEnabled(!startupOptions().smallScreen);
    connect(m_pianoKeyboardAct, &QAction::toggled, this, &Window::setPianoKeyboardShown);
    m_glView->setPianoStripShown(m_pianoKeyboardAct->isChecked());

    m_fingeringAct = new QAction(tr("Fingering"), this);
    m_fingeringAct->setCheckable(true);
    m_fingeringAct->setChecked(m_settings->value(KEY_FINGERING));
    m_fingeringAct->setStatusTip(
        tr("Show the fingers the score writes by the notes and on the piano keyboard"));
    connect(m_fingeringAct, &QAction::toggled, this, &Window::setFingeringShown);
    CScoreLayout::setFingeringShown(m_fingeringAct->isChecked());

    m_preferencesAct = new QAction(tr("&Preferences ..."), this);
    m_preferencesAct->setShortcut(tr("Ctrl+P"));
    connect(m_preferencesAct, &QAction::triggered, this, &Window::showPreferencesDialog);

    // Ctrl+S already opens the MIDI setup; D for Details.
    m_songDetailsAct = new QAction(tr("&Song Details ..."), this);
    m_songDetailsAct->setShortcut(tr("Ctrl+D"));
    connect(m_songDetailsAct, &QAction::triggered, this, &Window::showSongDetailsDialog);

    // The follow-tempo switches have no menu entry; added to the window, their
    // shortcuts work while it is active.
    auto *enableFollowTempoAct = new QAction(this);
    enableFollowTempoAct->setShortcut(tr("Shift+F1"));
    connect(enableFollowTempoAct, &QAction::triggered, this, &Window::enableFollowTempo);
    addAction(enableFollowTempoAct);

    auto *disableFollowTempoAct = new QAction(this);
    disableFollowTempoAct->setShortcut(tr("Alt+F1"));
    connect(disableFollowTempoAct, &QAction::triggered, this, &Window::disableFollowTempo);
    addAction(disableFollowTempoAct);
}

void Window::createMenus()
{
    m_fileMenu = menuBar()->addMenu(tr("&File"));
    m_fileMenu->addAction(m_openAct);
    m_recentMenu = m_fileMenu->addMenu(tr("Open &Recent"));
    m_recentMenu->setObjectName("recentMenu");
    connect(m_recentMenu, &QMenu::aboutToShow, this, &Window::fillRecentMenu);
    fillRecentMenu();
    m_fileMenu->addSeparator();
    m_fileMenu->addAction(m_exitAct);

    m_viewMenu = menuBar()->addMenu(tr("&View"));
    m_viewMenu->addAction(m_sidePanelAct);
    m_viewMenu->addAction(m_pianoKeyboardAct);
    m_viewMenu->addAction(m_fingeringAct);

    m_setupMenu = menuBar()->addMenu(tr("Set&up"));
    m_setupMenu->addAction(m_midiSetupAct);
    m_setupMenu->addAction(m_keyboardSetupAct);
    m_setupMenu->addAction(m_preferencesAct);
    m_setupMenu->addAction(m_songDetailsAct);

    m_helpMenu = menuBar()->addMenu(tr("&Help"));
    m_helpMenu->addAction(m_aboutAct);
}

void Window::about()
{
    QMessageBox msgBox(this);
    msgBox.setWindowTitle(tr("About"));
    msgBox.setMinimumWidth(600);
    msgBox.setTextFormat(Qt::RichText);
    msgBox.setText(tr("<b>Keyvane - Version %1</b><br><br>"
                      "Practise the piano: <b>listen</b>, then <b>play</b> along with the music.<br><br>"
                      "Copyright (c) the Keyvane developers.<br><br>"
                      "This program is free software: you can redistribute it and/or modify it under the "
                      "terms of the GNU General Public License as published by the Free Software Foundation, "
                      "either version 3 of the License, or (at your option) any later version.<br><br>"
                      "MIDI input and output go through the RtMidi library by Gary P. Scavone.")
                       .arg(QStringLiteral(KEYVANE_VERSION KEYVANE_VERSION_SUFFIX)));
    msgBox.exec();
}

void Window::open()
{
    // With no book current yet (first run), the dialog starts in the demo songbook.
    const QString start = m_settings->bookName().isEmpty() ? demoSongbookPath() : m_settings->songPath();
    const QString fileName = QFileDialog::getOpenFileName(
        this, tr("Open Midi File"), start,
        tr("Songs (%1)").arg(SongSource::songNameFilters().join(' ')) + ";;" +
            tr("Midi Files (*.mid *.midi *.kar)") + ";;" + tr("MusicXML Scores (*.musicxml *.mxl *.xml)"));
    if (fileName.isEmpty())
        return;
    const QString problem = songFileProblem(fileName);
    if (!problem.isEmpty()) {
        m_noticeBar->showMessage(songFileProblemText(fileName, problem));
        return;
    }
    m_settings->openSongPath(fileName);
}

// The songs last opened, the newest first; one that is gone is shown, but cannot be chosen.
void Window::fillRecentMenu()
{
    m_recentMenu->clear();
    const QStringList songs = m_settings->recentSongs();
    for (int i = 0; i < songs.size(); ++i) {
        const QString &path = songs.at(i);
        const QFileInfo info(path);
        // &1 .. &9, then 1&0: a key for each without a clash.
        const QString number = i < 9 ? QStringLiteral("&%1").arg(i + 1) : QStringLiteral("1&0");
        auto escaped = [](QString text) { return text.replace('&', QLatin1String("&&")); };
        QAction *action = m_recentMenu->addAction(
            QStringLiteral("%1  %2 (%3)")
                .arg(number, escaped(info.fileName()), escaped(info.dir().dirName())));
        action->setToolTip(path);
        action->setStatusTip(path);
        action->setData(path);
        action->setEnabled(info.isFile());
        connect(action, &QAction::triggered, this, [this, path] { m_settings->openSongPath(path); });
    }
    m_recentMenu->setEnabled(!songs.isEmpty());
}

void Window::readWindowSettings()
{
    QPoint pos = m_settings->value(KEY_WINDOW_POS);
    QSize size = m_settings->value(KEY_WINDOW_SIZE);
    // A place off every screen (a screen unplugged, a damaged file) would keep the window
    // out of sight for good: the corner with the title must lie on a screen, and the
    // window fit the screen.
    const QRect corner(pos, QSize(100, 30));
    const QScreen *onScreen = nullptr;
    for (const QScreen *screen : QGuiApplication::screens())
        if (screen->availableGeometry().intersected(corner).size() == corner.size())
            onScreen = screen;
    if (!onScreen) {
        pos = KEY_WINDOW_POS.defaultValue;
        onScreen = QGuiApplication::primaryScreen();
    }
    if (!size.isValid())
        size = KEY_WINDOW_SIZE.defaultValue;
    if (onScreen)
        size = size.boundedTo(onScreen->availableGeometry().size());
    resize(size);
    move(pos);
}

void Window::writeWindowSettings()
{
    m_settings->setValue(KEY_WINDOW_POS, pos());
    m_settings->setValue(KEY_WINDOW_SIZE, size());
    m_settings->storeOnExit();
}

void Window::closeEvent(QCloseEvent *event)
{
    if (m_song->isPlaying())
        m_song->setPlaying(false);
    writeWindowSettings();
    event->accept();
}

void Window::connectStore(CSettings &store, GuiSidePanel *sidePanel, GuiTopBar *topBar, QWidget *window)
{
    if (sidePanel) {
        QObject::connect(&store, &CSettings::bookListChanged, sidePanel, &GuiSidePanel::fillBookCombo);
        QObject::connect(&store, &CSettings::handChosen, sidePanel, &GuiSidePanel::checkHandRadio);
    }
    if (topBar) {
        QObject::connect(&store, &CSettings::speedChosen, topBar, &GuiTopBar::setSpeed);
        store.setSpeedSource([topBar] { return topBar->speed(); });
    }
    // One connection, so that the three run in this order.
    if (sidePanel || topBar)
        QObject::connect(&store, &CSettings::songLoaded,
                         sidePanel ? static_cast<QObject *>(sidePanel) : topBar, [sidePanel, topBar] {
                             if (topBar)
                                 topBar->resetControls(true);
                             if (sidePanel)
                                 sidePanel->refreshParts();
                             // The parts' refresh has just guessed the song's key: show it.
                             if (topBar)
                                 topBar->resetControls(false);
                         });
    if (window)
        QObject::connect(&store, &CSettings::titleChanged, window,
                         [window](const QString &title) { window->setWindowTitle("Keyvane - " + title); });
}

void Window::songEventUpdate(int eventBits)
{
    if (eventBits & EVENT_STOPPED)
        m_topBar->showPlayState(false, true);
    if ((eventBits & EVENT_STOPPED) && m_song->takeFinishedRun())
        finishRun();
    if (eventBits & EVENT_LOOP_END) {
        // The speed-up may have changed it: said on the score, not only in the box.
        const int before = m_topBar->speed();
        m_topBar->showSongSpeed();
        if (m_topBar->speed() != before)
            m_glView->announce(tr("Speed up: %1 %").arg(m_topBar->speed()));
    }
    m_barRuler->refresh();
}

// The song was played to its end in "Follow you" or "Play Along".
void Window::finishRun()
{
    m_song->rating().calculate();
    const CRunRecord run = CSongHistory::record(m_song->runStats(), pianistPart().playMode(),
                                                pianistPart().chosenHand(), m_song->speedFactor(),
                                                m_song->rating().accuracy(), QDateTime::currentDateTime());
    m_settings->addRun(run);
    QVector<CRunRecord> runs = m_settings->songHistory();
    // Without a book the run is kept nowhere, but is still shown.
    if (runs.isEmpty() || runs.last().when != run.when || runs.last().ms != run.ms)
        runs.append(run);
    const CRunRecord *best = CSongHistory::best(runs);
    m_glView->showRunSummary(run, CSongHistory::previous(runs), best, best == &runs.last());
}

void Window::setPianoKeyboardShown(bool shown)
{
    m_settings->setValue(KEY_PIANO_KEYBOARD, shown);
    m_glView->setPianoStripShown(shown);
}

void Window::setFingeringShown(bool shown)
{
    m_settings->setValue(KEY_FINGERING, shown);
    CScoreLayout::setFingeringShown(shown);
    m_glView->getSongObject()->refreshScore();
}

void Window::toggleSidePanel()
{
    m_sidePanel->setVisible(m_sidePanel->isHidden());
}

void Window::enableFollowTempo()
{
    CConductor::setFollowTempo(true);
}

void Window::disableFollowTempo()
{
    CConductor::setFollowTempo(false);
}

// Each dialog is new at every opening and stays a hidden child of the window after it;
// it applies and stores its own results.
void Window::showMidiSetup()
{
    auto *dialog = new GuiMidiSetupDialog(this);
    dialog->init(m_song, m_settings.get());
    if (dialog->exec() == QDialog::Accepted)
        setSoundless(!dialog->outputSounds());
}

void Window::showKeyboardSetup()
{
    auto *dialog = new GuiKeyboardSetupDialog(this);
    dialog->init(m_song, m_settings.get());
    dialog->exec();
}

void Window::showPreferencesDialog()
{
    auto *dialog = new GuiPreferencesDialog(this);
    dialog->init(m_song, m_settings.get(), m_glView);
    dialog->exec();
}

void Window::showSongDetailsDialog()
{
    auto *dialog = new GuiSongDetailsDialog(this);
    dialog->init(m_song, m_settings.get(), m_glView);
    dialog->exec();
}

// The computer keyboard as a piano: keys that the top bar and the side panel leave
// (and that no focused spin box or list takes) end here.
void Window::keyPressEvent(QKeyEvent *event)
{
    if (m_glView->closeRunSummaryByKey())
        return;
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && m_barRuler->clearLoop())
        return;
    pcKeyboardEvent(m_song, event, true);
}

void Window::keyReleaseEvent(QKeyEvent *event)
{
    pcKeyboardEvent(m_song, event, true);
}

namespace {

// Whether a key goes into the focused widget rather than to the piano: text fields take
// every key, and a spin box the characters that can be part of its number.
bool takesTypedKey(const QWidget *widget, const QKeyEvent *event)
{
    if (qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QTextEdit *>(widget) ||
        qobject_cast<const QPlainTextEdit *>(widget))
        return true;
    if (const auto *combo = qobject_cast<const QComboBox *>(widget))
        return combo->isEditable();
    if (qobject_cast<const QDoubleSpinBox *>(widget)) {
        const QString text = event->text();
        return text == "." || text == ",";
    }
    return false;
}

} // namespace

// Keys reach the focused widget first; the piano's keys are taken here before a combo
// box searches its items with them or a button moves the focus on Tab. Dialogs and menus
// are windows of their own and keep their keys.
bool Window::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // A click anywhere in the window closes the summary, and does what it does.
    if (type == QEvent::MouseButtonPress && m_glView) {
        auto *clicked = qobject_cast<QWidget *>(watched);
        if (clicked && clicked->window() == this)
            m_glView->closeRunSummary();
    }
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return QMainWindow::eventFilter(watched, event);
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != this)
        return QMainWindow::eventFilter(watched, event);
    // While the summary is shown a key only closes it, once it has been up a moment: no
    // shortcut fires, no note sounds.
    if (m_glView && m_glView->runSummary()->isShown() && type != QEvent::KeyRelease) {
        event->accept();
        if (type == QEvent::KeyPress)
            m_glView->closeRunSummaryByKey();
        return true;
    }
    if (type == QEvent::ShortcutOverride)
        return QMainWindow::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    if (!pcKeyboardTakes(key) || takesTypedKey(widget, key))
        return QMainWindow::eventFilter(watched, event);
    pcKeyboardEvent(m_song, key, true);
    return true;
}

// Tab is the piano key that plays the wanted chord: while the score has the focus it
// reaches keyPressEvent instead of moving the focus to the side panel.
bool Window::focusNextPrevChild(bool next)
{
    if (m_glView && focusWidget() == m_glView)
        return false;
    return QMainWindow::focusNextPrevChild(next);
}
