#include "window_group.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace kelvra {

WindowGroup::WindowGroup(QQmlEngine* engine, QVariantMap sharedObjects, QObject* parent)
    : QObject(parent)
    , m_engine(engine)
    , m_sharedObjects(std::move(sharedObjects))
{
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focused) {
        for (const QPointer<QQuickWindow>& window : std::as_const(m_windows)) {
            if (window == focused)
                m_lastActive = window;
        }
    });
}

WindowGroup::~WindowGroup()
{
    // Taken out first: each window's destruction tidies the list.
    const QList<QPointer<QQuickWindow>> windows = std::exchange(m_windows, {});
    for (const QPointer<QQuickWindow>& window : windows)
        delete window.data();
}

QUrl WindowGroup::mainWindowUrl()
{
    return QUrl(QStringLiteral("qrc:/Kelvra/Main.qml"));
}

QQuickWindow* WindowGroup::openWindow()
{
    QQmlComponent component(m_engine, mainWindowUrl());
    QVariantMap properties = m_sharedObjects;
    properties.insert(QStringLiteral("windowGroup"), QVariant::fromValue(this));
    // On the screen it opens on, frame and all (at a scale factor of 2, the default size is
    // larger than a full HD screen).
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize size = fittedSize(defaultSize, minimumSize, screen->availableSize());
        properties.insert(QStringLiteral("width"), size.width());
        properties.insert(QStringLiteral("height"), size.height());
    }
    QObject* object = component.createWithInitialProperties(properties);
    auto* window = qobject_cast<QQuickWindow*>(object);
    if (!window) {
        qWarning().noquote() << component.errorString();
        delete object;
        return nullptr;
    }
    QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
    // The close event's type is private to Qt Quick, hence the connection by name.
    connect(window, SIGNAL(closing(QQuickCloseEvent*)), window, SLOT(deleteLater()));
    connect(window, &QObject::destroyed, this, [this] {
        m_windows.removeIf([](const QPointer<QQuickWindow>& window) { return window.isNull(); });
        Q_EMIT windowsChanged();
    });
    m_windows.append(window);
    Q_EMIT windowsChanged();
    return window;
}

QSize WindowGroup::fittedSize(QSize wanted, QSize minimum, QSize available)
{
    // A title bar and borders.
    const QSize frame(32, 64);
    return wanted.boundedTo(available - frame).expandedTo(minimum);
}

QList<QQuickWindow*> WindowGroup::windows() const
{
    QList<QQuickWindow*> open;
    for (const QPointer<QQuickWindow>& window : m_windows) {
        if (window)
            open.append(window);
    }
    return open;
}

QQuickWindow* WindowGroup::lastActive() const
{
    if (m_lastActive)
        return m_lastActive;
    const QList<QQuickWindow*> open = windows();
    return open.isEmpty() ? nullptr : open.last();
}

bool WindowGroup::isUsableActivationToken(const QString& token)
{
    // Compositors hand out short printable tokens (a UUID, a serial and a name).
    constexpr qsizetype longest = 256;
    if (token.isEmpty() || token.size() > longest)
        return false;
    return std::all_of(token.begin(), token.end(),
                       [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7F; });
}

QQuickWindow* WindowGroup::present(const QString& token, const QString& page)
{
    QQuickWindow* window = lastActive();
    if (!window)
        window = openWindow();
    if (!window)
        return nullptr;
    if (!page.isEmpty()) {
        if (QObject* root = window->findChild<QObject*>(u"rootView"_s))
            QMetaObject::invokeMethod(root, "pick", Q_ARG(QVariant, page), Q_ARG(QVariant, {}));
    }
    // Qt's Wayland backend hands the desktop this token when the window asks for the focus.
    // It comes from any peer on the session bus: it is used for this one request and then
    // taken out of the environment, so that no program started later inherits it.
    if (isUsableActivationToken(token))
        qputenv("XDG_ACTIVATION_TOKEN", token.toLatin1());
    if (window->visibility() == QWindow::Minimized)
        window->showNormal();
    else
        window->show();
    window->raise();
    window->requestActivate();
    qunsetenv("XDG_ACTIVATION_TOKEN");
    return window;
}

void WindowGroup::closeAll()
{
    for (QQuickWindow* window : windows())
        window->close();
}

} // namespace kelvra
