/*
 * Scrolls a flickable to the item that takes the keyboard focus. The flickable's windowChanged
 * keeps m_window current, and that window's activeFocusItemChanged leads to focusChanged(), which
 * measures the item in content coordinates and sets contentY.
 */
#include "focus_follower.h"

#include <QQuickWindow>

#include <algorithm>

namespace kelvra {

void FocusFollower::setFlickable(QQuickItem* flickable)
{
    if (m_flickable == flickable)
        return;
    if (m_flickable)
        QObject::disconnect(m_windowConnection);
    m_flickable = flickable;
    if (flickable)
        m_windowConnection =
            connect(flickable, &QQuickItem::windowChanged, this, &FocusFollower::watchWindow);
    // Needed at once, as windowChanged reports later changes only; with no flickable it drops the
    // focus connection.
    watchWindow();
    Q_EMIT flickableChanged();
}

void FocusFollower::watchWindow()
{
    QQuickWindow* window = m_flickable ? m_flickable->window() : nullptr;
    if (window == m_window)
        return;
    QObject::disconnect(m_focusConnection);
    m_window = window;
    if (window)
        m_focusConnection = connect(window, &QQuickWindow::activeFocusItemChanged, this,
                                    &FocusFollower::focusChanged);
}

qreal FocusFollower::scrolledTo(qreal contentY, qreal viewHeight, qreal contentHeight, qreal top,
                                qreal bottom)
{
    qreal y = contentY;
    // With contentY 0, a view of 100 and an item from 150 to 170, y becomes 170 + 8 - 100 = 78.
    if (bottom + margin > y + viewHeight)
        y = bottom + margin - viewHeight;
    // The top wins when the item is taller than the view.
    if (top - margin < y)
        y = top - margin;
    // Content shorter than the view makes the upper bound 0, not negative, which std::clamp needs.
    return std::clamp(y, 0.0, std::max(0.0, contentHeight - viewHeight));
}

void FocusFollower::focusChanged()
{
    if (!m_flickable || !m_window)
        return;
    QQuickItem* focused = m_window->activeFocusItem();
    auto* content = m_flickable->property("contentItem").value<QQuickItem*>();
    if (!focused || !content || !content->isAncestorOf(focused))
        return;
    const QRectF area = focused->mapRectToItem(content, focused->boundingRect());
    const qreal contentY = m_flickable->property("contentY").toReal();
    const qreal to =
        scrolledTo(contentY, m_flickable->height(), m_flickable->property("contentHeight").toReal(),
                   area.top(), area.bottom());
    // qFuzzyCompare does not work against 0, hence the 1 added to both sides.
    if (!qFuzzyCompare(to + 1, contentY + 1))
        m_flickable->setProperty("contentY", to);
}

} // namespace kelvra
