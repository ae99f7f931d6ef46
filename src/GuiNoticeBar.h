// SPDX-License-Identifier: GPL-3.0-or-later
// A quiet strip above the score for what the pianist should know but need not answer at
// once: a message (a song that could not be opened) with a button that closes it, and
// the "No sound" hint, shown while no output sounds, which opens the MIDI setup.
// Hidden while it has nothing to say. UI thread only.
#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

class GuiNoticeBar : public QWidget
{
    Q_OBJECT

public:
    explicit GuiNoticeBar(QWidget *parent);

    // Shown until closed or replaced; an empty text closes it.
    void showMessage(const QString &text);
    QString message() const;

    void setNoSoundShown(bool shown);
    bool noSoundShown() const;

signals:
    void soundSetupWanted();

private:
    void updateShown();

    QLabel *m_message;
    QToolButton *m_close;
    QToolButton *m_noSound;
};
