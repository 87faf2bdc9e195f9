#pragma once

#include "dbus_menu.h"
#include "status_notifier_types.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QHash>
#include <QObject>
#include <QString>

namespace kelvra {

// An icon in the desktop's tray through the StatusNotifierItem protocol, which KDE Plasma,
// GNOME Shell's AppIndicator extension, Xfce, LXQt, Cinnamon and waybar host. The item
// registers with the session's status notifier watcher whenever there is one, also when one
// appears later or comes back; the host reads the icon, the tool tip and the menu from the
// item and draws them. Nothing here waits for the bus. The interface on the bus is generated
// from dbus/org.kde.StatusNotifierItem.xml; it reads the properties and calls the slots below.
class StatusNotifierItem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Category READ category CONSTANT)
    Q_PROPERTY(QString Id READ id CONSTANT)
    Q_PROPERTY(QString Title READ title CONSTANT)
    Q_PROPERTY(QString Status READ status CONSTANT)
    Q_PROPERTY(int WindowId READ windowId CONSTANT)
    Q_PROPERTY(QString IconThemePath READ none CONSTANT)
    Q_PROPERTY(QDBusObjectPath Menu READ menuObjectPath CONSTANT)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu CONSTANT)
    Q_PROPERTY(QString IconName READ none CONSTANT)
    Q_PROPERTY(QList<kelvra::StatusNotifierPixmap> IconPixmap READ iconPixmaps NOTIFY newIcon)
    Q_PROPERTY(QString OverlayIconName READ none CONSTANT)
    Q_PROPERTY(QList<kelvra::StatusNotifierPixmap> OverlayIconPixmap READ noPixmaps CONSTANT)
    Q_PROPERTY(QString AttentionIconName READ none CONSTANT)
    Q_PROPERTY(QList<kelvra::StatusNotifierPixmap> AttentionIconPixmap READ noPixmaps CONSTANT)
    Q_PROPERTY(QString AttentionMovieName READ none CONSTANT)
    Q_PROPERTY(kelvra::StatusNotifierToolTip ToolTip READ toolTip NOTIFY newToolTip)

public:
    static constexpr const char* watcherService = "org.kde.StatusNotifierWatcher";
    static constexpr const char* watcherPath = "/StatusNotifierWatcher";
    static constexpr const char* watcherInterface = "org.kde.StatusNotifierWatcher";
    static constexpr const char* itemPath = "/StatusNotifierItem";
    static constexpr const char* itemInterface = "org.kde.StatusNotifierItem";
    static constexpr const char* menuPath = "/MenuBar";

    // id names the application to the host, title is its name for people.
    StatusNotifierItem(const QString& id, const QString& title,
                       const QDBusConnection& bus = QDBusConnection::sessionBus(),
                       QObject* parent = nullptr);
    ~StatusNotifierItem() override;

    // Puts the item on the bus and offers it to the watcher; false without a session bus.
    bool show();

    // The icon: an SVG file (or resource), drawn at the sizes a host asks for.
    void setIconSource(const QString& source);
    const QString& iconSource() const { return m_iconSource; }
    void setToolTip(const QString& title, const QString& text);

    DBusMenu* menu() { return &m_menu; }

    // The bus name the item is registered under.
    const QString& serviceName() const { return m_serviceName; }

    // Whether a tray shows the item: the watcher took it and says a host is there.
    bool isShown() const { return m_registered && m_hostPresent; }

    // What the host reads.
    const QString& id() const { return m_id; }
    const QString& title() const { return m_title; }
    const StatusNotifierToolTip& toolTip() const { return m_toolTip; }
    QList<StatusNotifierPixmap> iconPixmaps();

    // From the host.
    void activate();
    void setActivationToken(const QString& token) { m_activationToken = token; }

    // What else the host reads: fixed.
    QString category() const;
    QString status() const;
    int windowId() const { return 0; }
    QDBusObjectPath menuObjectPath() const;
    // A click opens the window; the menu is on the other button.
    bool itemIsMenu() const { return false; }
    QString none() const { return {}; }
    QList<StatusNotifierPixmap> noPixmaps() const { return {}; }

    // The sizes the icon is drawn at.
    static QList<int> iconSizes();

Q_SIGNALS:
    // The user clicked the icon. token lets the window take the focus on Wayland; it may be
    // empty.
    void activated(const QString& token);
    void shownChanged();

    // To the bus.
    void newIcon();
    void newToolTip();

public Q_SLOTS:
    // The host's calls.
    void Activate(int x, int y);
    // The host shows the exported menu itself; there is no menu of our own to pop up.
    void ContextMenu(int x, int y);
    void SecondaryActivate(int x, int y);
    void Scroll(int delta, const QString& orientation);
    // Sent by the host before Activate, so that the window may take the focus on Wayland.
    void ProvideXdgActivationToken(const QString& token);

private Q_SLOTS:
    void hostRegistered();
    void hostUnregistered();

private:
    void watcherChanged(const QString& owner);
    void offer();
    void checkHost();
    void setState(bool registered, bool hostPresent);

    QString m_id;
    QString m_title;
    QDBusConnection m_bus;
    QString m_serviceName;
    QString m_iconSource;
    QHash<QString, QList<StatusNotifierPixmap>> m_pixmaps;
    StatusNotifierToolTip m_toolTip;
    QString m_activationToken;
    DBusMenu m_menu;
    bool m_onBus = false;
    bool m_registered = false;
    bool m_hostPresent = false;
    // Counts offers, so that the answer to an old one is ignored.
    int m_offer = 0;
};

} // namespace kelvra
