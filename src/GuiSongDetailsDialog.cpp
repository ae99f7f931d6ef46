// SPDX-License-Identifier: GPL-3.0-or-later
#include "GuiSongDetailsDialog.h"

#include "RunSummary.h"
#include "Settings.h"
#include "Song.h"
#include "SongHistory.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QTreeWidget>

// Lists the finished runs that the settings hold as a table inside the details form. The
// constructor builds the empty table and places it by the buttons; init then takes the pointers,
// writes the heading and has fillHistory make the rows, so nothing is listed before init runs. The
// dialog does not own the song or the settings.
GuiSongDetailsDialog::GuiSongDetailsDialog(QWidget *parent) : QDialog(parent)
{
    setupUi(this);
    setWindowTitle(tr("Song Details"));

    m_history = new QTreeWidget(this);
    m_history->setObjectName(QStringLiteral("historyList"));
    m_history->setRootIsDecorated(false);
    m_history->setHeaderLabels({tr("Date"), tr("Mode"), tr("Hand"), tr("Speed"), tr("Accuracy"),
                                tr("Notes right"), tr("Right", "notes played right"), tr("Wrong"), tr("Late"),
                                tr("Missed"), tr("Time")});
    m_history->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The list goes just before the button box, and its stretch of 1 gives it the spare height. If
    // the button box is not directly in this layout, indexOf gives -1 and the list goes to the
    // end.
    if (auto *box = qobject_cast<QBoxLayout *>(layout()))
        box->insertWidget(box->indexOf(buttonBox), m_history, 1);
}

void GuiSongDetailsDialog::init(CSong *song, CSettings *settings, CGLView *glView)
{
    m_song = song;
    m_settings = settings;
    m_glView = glView;
    // The heading names the song; the hand channels are chosen in the side panel, so
    // their empty lists are not shown here.
    const QString title = m_song ? m_song->songTitle() : QString();
    currentSongNameLabel->setText(title.isEmpty() ? tr("No song open") : title);
    QFont heading = currentSongNameLabel->font();
    heading.setBold(true);
    heading.setPointSizeF(heading.pointSizeF() * 1.2);
    currentSongNameLabel->setFont(heading);
    songDetailsGroup->hide();
    fillHistory();
}

// Clears the table first, so a second init does not list the runs twice. Without settings or runs,
// a single row with a message is shown and the dialog keeps its size.
void GuiSongDetailsDialog::fillHistory()
{
    m_history->clear();
    const QVector<CRunRecord> runs = m_settings ? m_settings->songHistory() : QVector<CRunRecord>();
    if (runs.isEmpty()) {
        new QTreeWidgetItem(m_history, {tr("No finished runs yet")});
        return;
    }
    for (int i = runs.size() - 1; i >= 0; i--) {
        const CRunRecord &run = runs[i];
        // One row sums both hands: 40 right notes in one hand and 25 in the other show as 65.
        CHandCounts total;
        for (int hand : {HAND_RIGHT, HAND_LEFT}) {
            const CHandCounts &counts = run.counts.hand(hand);
            total.right += counts.right;
            total.wrong += counts.wrong;
            total.late += counts.late;
            total.missed += counts.missed;
        }
        const QString hand = run.hand == HAND_RIGHT  ? tr("Right")
                             : run.hand == HAND_LEFT ? tr("Left")
                                                     : tr("Both");
        new QTreeWidgetItem(m_history,
                            {QLocale().toString(run.when, QLocale::ShortFormat),
                             run.mode == MODE_PLAY_ALONG ? tr("Play Along") : tr("Follow you"), hand,
                             QStringLiteral("%1 %").arg(run.speed), QStringLiteral("%1 %").arg(run.accuracy),
                             CRunSummary::notesRightText(run.notesRight), QString::number(total.right),
                             QString::number(total.wrong), QString::number(total.late),
                             QString::number(total.missed), CRunSummary::timeText(run.ms)});
    }
    // Enlarges but does not shrink: 900 by 300 becomes 900 by 360.
    resize(qMax(width(), 720), qMax(height(), 360));
}

void GuiSongDetailsDialog::accept()
{
    QDialog::accept();
}
