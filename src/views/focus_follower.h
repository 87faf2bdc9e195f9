#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQmlIntegration/qqmlintegration.h>

class QQuickWindow;

namespace kelvra {

// Keeps the keyboard focus in sight: when the focus moves to an item inside the flickable's
// content (by Tab, say) that lies outside the visible part, the flickable scrolls just far
// enough to show it whole, with a margin for its focus frame.
class FocusFollower : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* flickable READ flickable WRITE setFlickable NOTIFY flickableChanged)

public:
    // Room left beside the item, for its focus frame.
    static constexpr qreal margin = 8;

    using QObject::QObject;

    QQuickItem* flickable() const { return m_flickable; }
    void setFlickable(QQuickItem* flickable);

    // Where the flickable's content should stand (contentY) to show the span [top, bottom) of
    // its content in a view of viewHeight, from contentY now; contentHeight bounds it.
    static qreal scrolledTo(qreal contentY, qreal viewHeight, qreal contentHeight, qreal top,
                            qreal bottom);

Q_SIGNALS:
    void flickableChanged();

private:
    void watchWindow();
    void focusChanged();

    QPointer<QQuickItem> m_flickable;
    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_windowConnection;
    QMetaObject::Connection m_focusConnection;
};

} // namespace kelvra
