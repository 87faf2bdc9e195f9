#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QSize>
#include <QtQmlIntegration/qqmlintegration.h>
#include <QUrl>
#include <QVariantMap>

class QQmlEngine;

namespace kelvra {

// The application's windows: each shows the main window's QML over the same shared objects,
// which the group hands to every window it opens as its initial properties, together with
// itself as "windowGroup". A window that is closed is destroyed; the group destroys the rest
// when it goes away, so it must go before the objects it shares.
class WindowGroup : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application creates the window group.")

public:
    WindowGroup(QQmlEngine* engine, QVariantMap sharedObjects, QObject* parent = nullptr);
    ~WindowGroup() override;

    // Opens another window; nullptr (with the QML errors logged) when it cannot be built.
    Q_INVOKABLE QQuickWindow* openWindow();

    // The windows that are open, oldest first.
    QList<QQuickWindow*> windows() const;

    // Brings the window used last to the front and gives it the focus, or opens one when none
    // is open. token is the desktop's activation token for Wayland, if it sent one: used for
    // this request only, and only when isUsableActivationToken(). page, when given, is the
    // screen the window then shows, as its root view names it ("connection", ...).
    QQuickWindow* present(const QString& token = QString(), const QString& page = QString());
    // Whether a token from the session bus looks like one a compositor hands out: short and
    // printable ASCII.
    static bool isUsableActivationToken(const QString& token);
    // The window that had the focus last, else the newest; nullptr when none is open.
    QQuickWindow* lastActive() const;

    // Closes every window, as if the user closed each.
    void closeAll();

    static QUrl mainWindowUrl();

    // The size a new window opens at: the size it asks for, within the screen's free area less
    // room for the window manager's frame, and never below its minimum.
    static QSize fittedSize(QSize wanted, QSize minimum, QSize available);
    static constexpr QSize defaultSize{1000, 680};
    static constexpr QSize minimumSize{640, 420};

Q_SIGNALS:
    void windowsChanged();

private:
    QQmlEngine* m_engine;
    QVariantMap m_sharedObjects;
    QList<QPointer<QQuickWindow>> m_windows;
    QPointer<QQuickWindow> m_lastActive;
};

} // namespace kelvra
