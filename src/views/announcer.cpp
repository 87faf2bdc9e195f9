/*
 * Turns text changes into a hide and show event pair for assistive technology. Changes that arrive
 * before the zero-delay timer fires share one announcement; QML may also call announce() directly.
 */
#include "announcer.h"

#include <QAccessible>
#include <QQuickWindow>
#include <QTimer>

namespace kelvra {

void Announcer::setTarget(QQuickItem* target)
{
    if (m_target == target)
        return;
    m_target = target;
    Q_EMIT targetChanged();
}

void Announcer::setText(const QString& text)
{
    if (m_text == text)
        return;
    m_text = text;
    schedule();
    Q_EMIT textChanged();
}

void Announcer::schedule()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    // After the bindings of this turn, so that the target's name is the new message.
    QTimer::singleShot(0, this, [this] {
        // Cleared before announcing, so that a text set while the events are handled can queue
        // another turn.
        m_scheduled = false;
        announce();
    });
}

void Announcer::announce()
{
    QQuickItem* target = m_target;
    // The QPointer reads as null if the target was destroyed while the timer was pending.
    if (!target || m_text.isEmpty() || !target->isVisible() || !target->window() ||
        !target->window()->isActive() || !QAccessible::isActive())
        return;
    ++m_announced;
    QAccessibleEvent hidden(target, QAccessible::ObjectHide);
    QAccessible::updateAccessibility(&hidden);
    QAccessibleEvent shown(target, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

} // namespace kelvra
