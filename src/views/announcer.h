#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQmlIntegration/qqmlintegration.h>

namespace kelvra {

// Makes screen readers speak a message when it appears or changes. Orca 43 speaks neither the
// name change of a label nor an alert that appears inside a window; it speaks an object of the
// notification role each time that object shows. So the target (a notification named by its
// message) is shown anew to the accessibility tree, and only to it, whenever the text changes
// to something to say while it is in view, in the window that has the focus. (Coming into view,
// it shows to screen readers by itself.) On screen nothing changes.
class Announcer : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* target READ target WRITE setTarget NOTIFY targetChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)

public:
    using QObject::QObject;

    QQuickItem* target() const { return m_target; }
    void setTarget(QQuickItem* target);
    const QString& text() const { return m_text; }
    void setText(const QString& text);

    // Says the target's message again, when there is one to say.
    Q_INVOKABLE void announce();

    // How many announcements were sent.
    int announced() const { return m_announced; }

Q_SIGNALS:
    void targetChanged();
    void textChanged();

private:
    // Once for all the changes of one turn of the event loop.
    void schedule();

    QPointer<QQuickItem> m_target;
    QString m_text;
    bool m_scheduled = false;
    int m_announced = 0;
};

} // namespace kelvra
