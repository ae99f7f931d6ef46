// SPDX-License-Identifier: GPL-3.0-or-later
#include "GuiNoticeBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>

// Builds a single row of a message, its close button and the "No sound" hint, and shows the row
// only while the message or the hint is there. showMessage() and setNoSoundShown() each switch
// their own widgets and then call updateShown(), which decides about the whole strip. No state is
// kept beside the widgets: the label's text is the message, and the hint's hidden flag is the
// answer of noSoundShown().
GuiNoticeBar::GuiNoticeBar(QWidget *parent) : QWidget(parent)
{
    setObjectName("noticeBar");
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);

    m_message = new QLabel(this);
    m_message->setObjectName("noticeText");
    m_message->setWordWrap(true);
    // Keeps a "<" or "&" in a message, as in a file name, from being read as markup.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_message, 1);

    m_close = new QToolButton(this);
    m_close->setObjectName("noticeCloseButton");
    m_close->setText(tr("Close"));
    m_close->setToolTip(tr("Close this message"));
    m_close->setAutoRaise(true);
    // Closing is showing an empty message, so the strip goes too unless the hint still needs it.
    connect(m_close, &QToolButton::clicked, this, [this] { showMessage(QString()); });
    layout->addWidget(m_close);
    layout->addStretch(0);

    m_noSound = new QToolButton(this);
    m_noSound->setObjectName("noSoundButton");
    m_noSound->setText(tr("No sound"));
    m_noSound->setToolTip(
        tr("Nothing can be heard: no sound output is set up. Click to open the MIDI setup."));
    m_noSound->setAutoRaise(true);
    m_noSound->setIcon(style()->standardIcon(QStyle::SP_MediaVolumeMuted));
    m_noSound->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(m_noSound, &QToolButton::clicked, this, &GuiNoticeBar::soundSetupWanted);
    layout->addWidget(m_noSound);

    m_message->hide();
    m_close->hide();
    m_noSound->hide();
    hide();
}

void GuiNoticeBar::showMessage(const QString &text)
{
    m_message->setText(text);
    m_message->setVisible(!text.isEmpty());
    m_close->setVisible(!text.isEmpty());
    updateShown();
}

QString GuiNoticeBar::message() const
{
    return m_message->text();
}

void GuiNoticeBar::setNoSoundShown(bool shown)
{
    m_noSound->setVisible(shown);
    updateShown();
}

bool GuiNoticeBar::noSoundShown() const
{
    // Not isVisible(): that is also false while the strip or its window is hidden, and
    // updateShown() could then never bring the strip back for the hint.
    return !m_noSound->isHidden();
}

void GuiNoticeBar::updateShown()
{
    // With only the hint, it sits at the right; the message takes the room when there.
    setVisible(!m_message->text().isEmpty() || !m_noSound->isHidden());
}
