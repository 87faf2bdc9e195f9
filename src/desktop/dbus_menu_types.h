#pragma once

// The values of the com.canonical.dbusmenu protocol, with their D-Bus marshalling.

#include <QDBusArgument>
#include <QDBusVariant>
#include <QList>
#include <QMetaType>
#include <QStringList>
#include <QVariantMap>

namespace kelvra {

// An item with its children: (ia{sv}av), each child a variant holding another layout item.
struct DBusMenuLayoutItem
{
    int id = 0;
    QVariantMap properties;
    QList<DBusMenuLayoutItem> children;
};

// An item's properties: (ia{sv}).
struct DBusMenuItem
{
    int id = 0;
    QVariantMap properties;
};

// Names of an item's properties: (ias).
struct DBusMenuItemKeys
{
    int id = 0;
    QStringList properties;
};

// One event of a group: (isvu).
struct DBusMenuEvent
{
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuLayoutItem& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuLayoutItem& item);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItem& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItem& item);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItemKeys& keys);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItemKeys& keys);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuEvent& event);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuEvent& event);

// Registers the types with Qt D-Bus; safe to call more than once.
void registerDBusMenuTypes();

} // namespace kelvra

Q_DECLARE_METATYPE(kelvra::DBusMenuLayoutItem)
Q_DECLARE_METATYPE(kelvra::DBusMenuItem)
Q_DECLARE_METATYPE(kelvra::DBusMenuItemKeys)
Q_DECLARE_METATYPE(kelvra::DBusMenuEvent)
