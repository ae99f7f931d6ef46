// SPDX-License-Identifier: GPL-3.0-or-later
#include "PcKeyEvents.h"

#include "PcKeyboard.h"
#include "Song.h"

#include <QKeyEvent>

namespace {

// The text must not be empty; both callers check this first. The signed cast turns Latin-1
// characters above 127 negative (233 becomes -23), so they match no piano key.
int eventCharacter(const QKeyEvent *event)
{
    // A character without an 8-bit form becomes 0, which plays nothing.
    return static_cast<signed char>(event->text().at(0).toLatin1());
}

} // namespace

bool pcKeyboardTakes(const QKeyEvent *event)
{
    // Shift+Tab arrives as Key_Backtab and is not taken as the chord key.
    if (event->text().isEmpty() || event->key() == Qt::Key_Backtab)
        return false;
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const int character = eventCharacter(event);
    return character == CPcKeyboard::KEY_TAB || CPcKeyboard::noteOf(character) >= 0;
}

bool pcKeyboardEvent(CSong *song, const QKeyEvent *event, bool ignoreF1)
{
    if (!song || event->text().isEmpty() || event->isAutoRepeat())
        return false;
    if (ignoreF1 && event->key() == Qt::Key_F1)
        return false;
    // Any type other than KeyPress counts as a release.
    return song->pcKeyEvent(eventCharacter(event), event->type() == QEvent::KeyPress);
}
