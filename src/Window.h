// SPDX-License-Identifier: GPL-3.0-or-later
// The program's one top-level window. Its constructor builds the whole object graph
// (settings store, score view with song and score area, side panel, top bar), applies
// the stored configuration, opens the MIDI ports and reopens the last song; at run
// time it hosts the menu slots, and on close it stops playback and stores the
// geometry and the song state. UI thread only.
#pragma once

#include <QMainWindow>

#include <memory>

class CGLView;
class CScoreArea;
class CSettings;
class CSong;
class GuiBarRuler;
class GuiNoticeBar;
class GuiSidePanel;
class GuiTopBar;
class QAction;
class QMenu;

class Window : public QMainWindow
{
    Q_OBJECT

public:
    Window();
    ~Window() override;

    GuiNoticeBar *noticeBar() const { return m_noticeBar; }

    // Called by the view after every frame whose song step returned event bits.
    void songEventUpdate(int eventBits);
    // What the settings store tells (its signals) reaches the side panel, the top bar and
    // the window's title; any of them may be null.
    static void connectStore(CSettings &store, GuiSidePanel *sidePanel, GuiTopBar *topBar, QWidget *window);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void open();
    void fillRecentMenu();
    void about();
    void showMidiSetup();
    void showPreferencesDialog();
    void showSongDetailsDialog();
    void showKeyboardSetup();
    void toggleSidePanel();
    void setPianoKeyboardShown(bool shown);
    void setFingeringShown(bool shown);
    void enableFollowTempo();
    void disableFollowTempo();

private:
    // The song named on the command line, or else the last one (the demo songbook's
    // first on a first run).
    void openStartSong();
    // The "No sound" hint while the output cannot sound.
    void setSoundless(bool soundless);
    void finishRun();
    void createActions();
    void createMenus();
    void readWindowSettings();
    void writeWindowSettings();

    std::unique_ptr<CSettings> m_settings;
    GuiSidePanel *m_sidePanel = nullptr;
    GuiTopBar *m_topBar = nullptr;
    GuiBarRuler *m_barRuler = nullptr;
    GuiNoticeBar *m_noticeBar = nullptr;
    CGLView *m_glView = nullptr;
    QAction *m_openAct = nullptr;
    QAction *m_exitAct = nullptr;
    QAction *m_aboutAct = nullptr;
    QAction *m_midiSetupAct = nullptr;
    QAction *m_keyboardSetupAct = nullptr;
    QAction *m_sidePanelAct = nullptr;
    QAction *m_pianoKeyboardAct = nullptr;
    QAction *m_fingeringAct = nullptr;
    QAction *m_preferencesAct = nullptr;
    QAction *m_songDetailsAct = nullptr;
    QMenu *m_fileMenu = nullptr;
    QMenu *m_recentMenu = nullptr;
    QMenu *m_viewMenu = nullptr;
    QMenu *m_setupMenu = nullptr;
    QMenu *m_helpMenu = nullptr;
    CSong *m_song = nullptr;
    CScoreArea *m_score = nullptr;
};
