/*
 * Stands in for the desktop on a second bus connection, so that the code under test talks to it
 * through real D-Bus messages even when both live in one process. The notification server and the
 * watcher take their well-known names in start() and give them up in stop(), which their
 * destructors call too. In between, what arrives is appended to public lists that a test reads
 * directly. The watcher holds the state, and its adaptor shows that state on the bus through a
 * pointer back. The tray view works the other way round: it keeps only a service name and a
 * connection and asks the item afresh on each query.
 */
#pragma once

// The desktop's side of the session bus, played by a test: a notification server and a status
// notifier watcher with its host, each a small QtDBus adaptor that records what it is sent, and
// a tray host's view of an item (its properties and its menu).

#include "dbus_menu_types.h"
#include "status_notifier_types.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

namespace kelvra {

// The desktop's own connection to the session bus, apart from the application's.
inline QDBusConnection desktopBus()
{
    // The same connection on every call once made.
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("desktop"));
}

// org.freedesktop.Notifications.
class NotificationServer : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // One Notify call. Notify() fills this by position, so the order of the fields has to match
    // the list there.
    struct Received
    {
        QString appName;
        uint replacesId = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int timeout = 0;
        // The id the call was answered with: replacesId if that was not 0, else a new one.
        uint id = 0;
    };

    // In order of arrival. A notice that replaces another is a further entry here and does not
    // overwrite the first.
    QList<Received> received;
    QStringList capabilities{QStringLiteral("body"), QStringLiteral("actions")};
    // A slow server answers Notify after this long.
    int replyDelayMs = 0;

    explicit NotificationServer(QDBusConnection bus = desktopBus())
        : m_bus(bus)
    {}
    ~NotificationServer() override { stop(); }

    bool start()
    {
        // The object goes up before the name, so a client that sees the name appear finds the
        // object already there. False if either step fails, for example when another process owns
        // the name.
        return m_bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                    QDBusConnection::ExportAllSlots) &&
               m_bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    void stop()
    {
        // The reverse of start(): the name goes first, so the service is never on the bus without
        // its object.
        m_bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        m_bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    }

    QStringList summaries() const
    {
        QStringList list;
        for (const Received& notice : received)
            list << notice.summary;
        return list;
    }

    // The user clicks a notice.
    void click(uint id)
    {
        // Built by hand because the class declares no such Qt signal. The arguments are the
        // notice's id and the action key; "default" is the key for a click on the notice itself.
        // The id is not checked against those handed out.
        QDBusMessage signal = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
        signal << id << QStringLiteral("default");
        m_bus.send(signal);
    }

public Q_SLOTS:
    Q_SCRIPTABLE QStringList GetCapabilities() { return capabilities; }

    // The slot's name and parameter types make up the D-Bus signature, so changing either one
    // breaks callers.
    Q_SCRIPTABLE uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
                             const QString& summary, const QString& body,
                             const QStringList& actions, const QVariantMap& hints, int timeout)
    {
        // A replacement keeps its id and leaves the counter alone: two new notices get 1 and 2, a
        // call with replacesId 1 gets 1 again, and the next new notice gets 3. 0 is never handed
        // out first, since the counter is raised before use.
        const uint id = replacesId ? replacesId : ++m_lastId;
        received.append({appName, replacesId, appIcon, summary, body, actions, hints, timeout, id});
        if (replyDelayMs > 0) {
            // Keeps QtDBus from sending the return value itself. message() is valid only during
            // this call, so the reply is made now and copied into the timer's lambda. With this as
            // the context object, the timer does nothing once the server is gone.
            setDelayedReply(true);
            const QDBusMessage reply = message().createReply(id);
            QTimer::singleShot(replyDelayMs, this, [this, reply] { m_bus.send(reply); });
        }
        // Ignored by QtDBus when the reply was delayed above.
        return id;
    }

    Q_SCRIPTABLE void CloseNotification(uint id) { Q_UNUSED(id); }

    // The return value comes first in the D-Bus reply, then the reference parameters in their
    // order: name, vendor, version, specification version.
    Q_SCRIPTABLE QString GetServerInformation(QString& vendor, QString& version,
                                              QString& specVersion)
    {
        vendor = QStringLiteral("Kelvra tests");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("test-notifications");
    }

private:
    QDBusConnection m_bus;
    uint m_lastId = 0;
};

class StatusNotifierWatcher;

// The watcher's face on the bus. The watcher is registered with the default options, which export
// adaptors only, so its own members stay off the bus, and signals emitted here are relayed as
// D-Bus signals.
class StatusNotifierWatcherAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    explicit StatusNotifierWatcherAdaptor(StatusNotifierWatcher* watcher);

    QStringList items() const;
    bool hostRegistered() const;
    int protocolVersion() const { return 0; }

public Q_SLOTS:
    // QtDBus fills in the trailing message itself; it is not part of the D-Bus signature, and
    // callers pass only the service.
    void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message);
    // Accepted but without effect: whether a host is there is decided by the watcher's
    // hostRegistered.
    void RegisterStatusNotifierHost(const QString& service) { Q_UNUSED(service); }

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierItemUnregistered(const QString& service);
    void StatusNotifierHostRegistered();
    void StatusNotifierHostUnregistered();

private:
    StatusNotifierWatcher* m_watcher;
};

// org.kde.StatusNotifierWatcher, with or without a host that shows the items.
class StatusNotifierWatcher : public QObject
{
    Q_OBJECT

public:
    struct Item
    {
        QString service; // as the item registered it
        QString sender;  // the connection that did
    };
    QList<Item> items;
    // Setting this directly changes the property silently; setHostRegistered() announces the
    // change as well.
    bool hostRegistered = true;
    // How often an item asked whether a host is there.
    int hostQueries = 0;

    // The adaptor becomes a child of the watcher, which owns it and through which registerObject()
    // finds it.
    explicit StatusNotifierWatcher(QDBusConnection bus = desktopBus())
        : m_bus(bus)
        , m_adaptor(new StatusNotifierWatcherAdaptor(this))
    {}
    ~StatusNotifierWatcher() override { stop(); }

    bool start()
    {
        return m_bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), this) &&
               m_bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    }
    void stop()
    {
        m_bus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
        m_bus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
    }

    void setHostRegistered(bool registered)
    {
        // Set before the signal goes out, so that a client which reads the property in response
        // gets the new value.
        hostRegistered = registered;
        if (registered)
            Q_EMIT m_adaptor->StatusNotifierHostRegistered();
        else
            Q_EMIT m_adaptor->StatusNotifierHostUnregistered();
    }

    void add(const Item& item)
    {
        // Listed before it is announced, for the same reason.
        items.append(item);
        Q_EMIT m_adaptor->StatusNotifierItemRegistered(item.service);
    }

private:
    QDBusConnection m_bus;
    StatusNotifierWatcherAdaptor* m_adaptor;
};

inline StatusNotifierWatcherAdaptor::StatusNotifierWatcherAdaptor(StatusNotifierWatcher* watcher)
    : QDBusAbstractAdaptor(watcher)
    , m_watcher(watcher)
{}

inline QStringList StatusNotifierWatcherAdaptor::items() const
{
    QStringList services;
    for (const StatusNotifierWatcher::Item& item : m_watcher->items)
        services << item.service;
    return services;
}

inline bool StatusNotifierWatcherAdaptor::hostRegistered() const
{
    // Counts each read of the property. The method is const, but the counter belongs to the
    // watcher behind the pointer.
    ++m_watcher->hostQueries;
    return m_watcher->hostRegistered;
}

inline void StatusNotifierWatcherAdaptor::RegisterStatusNotifierItem(const QString& service,
                                                                     const QDBusMessage& message)
{
    // The string is what the item chose to send; the message's service is the unique name of the
    // connection it came from.
    m_watcher->add({service, message.service()});
}

// How a tray host sees an item: its properties and its menu. The calls run the event loop while
// they wait, for the item may live in the same process.
class TrayHostView
{
public:
    explicit TrayHostView(QString service, QDBusConnection bus = desktopBus())
        : m_service(std::move(service))
        , m_bus(bus)
    {
        registerStatusNotifierTypes();
        registerDBusMenuTypes();
    }

    // An invalid QVariant if the item is missing or answers with an error; the typed getters below
    // then return default-constructed values.
    QVariant property(const QString& name) const
    {
        return get(QStringLiteral("/StatusNotifierItem"),
                   QStringLiteral("org.kde.StatusNotifierItem"), name);
    }

    StatusNotifierToolTip toolTip() const
    {
        return qdbus_cast<StatusNotifierToolTip>(property(QStringLiteral("ToolTip")));
    }

    QList<StatusNotifierPixmap> iconPixmaps() const
    {
        return qdbus_cast<QList<StatusNotifierPixmap>>(property(QStringLiteral("IconPixmap")));
    }

    QString menuPath() const
    {
        return property(QStringLiteral("Menu")).value<QDBusObjectPath>().path();
    }

    // The menu's items: "label" (with mnemonics), "enabled", or "-" for a separator.
    struct MenuEntry
    {
        // The id is what the item expects back in an event. A separator is told by its flag, which
        // comes from the "type" property and not from the label.
        int id = 0;
        QString label;
        bool enabled = true;
        bool separator = false;
    };
    QList<MenuEntry> menu() const
    {
        QDBusMessage call = QDBusMessage::createMethodCall(m_service, menuPath(),
                                                           QStringLiteral("com.canonical.dbusmenu"),
                                                           QStringLiteral("GetLayout"));
        // Parent 0 is the root, depth -1 asks for the whole tree, and an empty list of names asks
        // for all properties.
        call << 0 << -1 << QStringList();
        const QDBusMessage reply = m_bus.call(call, QDBus::BlockWithGui);
        QList<MenuEntry> entries;
        // A good reply holds the layout's revision and then the root item. An empty result can
        // therefore mean a failed call as well as an empty menu.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
            return entries;
        const auto root = qdbus_cast<DBusMenuLayoutItem>(reply.arguments().at(1));
        // Only the top level is listed; entries of submenus are left out.
        for (const DBusMenuLayoutItem& child : root.children) {
            // The menu protocol lets an item omit properties at their default value, so a missing
            // "enabled" counts as true.
            entries.append(
                {child.id, child.properties.value(QStringLiteral("label")).toString(),
                 child.properties.value(QStringLiteral("enabled"), true).toBool(),
                 child.properties.value(QStringLiteral("type")) == QStringLiteral("separator")});
        }
        return entries;
    }

    // The user picks the menu item with this label.
    bool click(const QString& label) const
    {
        // The menu is fetched anew for its current ids. The label must match exactly, mnemonic
        // included, and the first match wins, enabled or not.
        for (const MenuEntry& entry : menu()) {
            if (entry.label == label) {
                QDBusMessage call = QDBusMessage::createMethodCall(
                    m_service, menuPath(), QStringLiteral("com.canonical.dbusmenu"),
                    QStringLiteral("Event"));
                // The event's data has to travel as a D-Bus variant; without the QDBusVariant
                // wrapper the string would be sent as a plain string and the signature would not
                // match. The last argument is the timestamp.
                call << entry.id << QStringLiteral("clicked")
                     << QVariant::fromValue(QDBusVariant(QVariant(QString()))) << uint(0);
                // True says that the item answered without an error, not that it did anything.
                return m_bus.call(call, QDBus::BlockWithGui).type() == QDBusMessage::ReplyMessage;
            }
        }
        return false;
    }

    // The user clicks the icon.
    bool activate() const
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            m_service, QStringLiteral("/StatusNotifierItem"),
            QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"));
        call << 0 << 0;
        return m_bus.call(call, QDBus::BlockWithGui).type() == QDBusMessage::ReplyMessage;
    }

private:
    QVariant get(const QString& path, const QString& interface, const QString& name) const
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            m_service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"));
        call << interface << name;
        // Properties.Get answers with a variant, so the value has to be unwrapped once.
        const QDBusReply<QDBusVariant> reply = m_bus.call(call, QDBus::BlockWithGui);
        return reply.isValid() ? reply.value().variant() : QVariant();
    }

    QString m_service;
    QDBusConnection m_bus;
};

} // namespace kelvra
