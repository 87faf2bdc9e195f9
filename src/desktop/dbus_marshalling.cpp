/*
 * Turns the structures of the tray icon and its menu into D-Bus arguments and back, and registers
 * them with QtDBus. Each type has a pair of stream operators that must name the same fields in the
 * same order, since the bus carries no field names. Flat structures go through writeStructure()
 * and readStructure(); the menu's layout item, which holds items of its own kind, is handled by
 * hand. Registration has to come before the first call or signal that carries one of these values.
 */
#include "dbus_menu_types.h"
#include "status_notifier_types.h"

#include <QDBusMetaType>

// The tray's values on the bus. qdbusxml2cpp names these types in the interfaces it generates
// but cannot write their marshalling; it is here, for the tray icon and its menu alike.

namespace kelvra {

namespace {

// One structure of the fields given, in their order.
template <typename... Fields>
QDBusArgument& writeStructure(QDBusArgument& argument, const Fields&... fields)
{
    // The fold below streams the fields from left to right, so the order of the arguments is the
    // order on the bus.
    argument.beginStructure();
    (argument << ... << fields);
    argument.endStructure();
    return argument;
}

// The counterpart of writeStructure(): fills the caller's fields in place.
template <typename... Fields>
const QDBusArgument& readStructure(const QDBusArgument& argument, Fields&... fields)
{
    argument.beginStructure();
    (argument >> ... >> fields);
    argument.endStructure();
    return argument;
}

} // namespace

QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierPixmap& pixmap)
{
    return writeStructure(argument, pixmap.width, pixmap.height, pixmap.pixels);
}

const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierPixmap& pixmap)
{
    return readStructure(argument, pixmap.width, pixmap.height, pixmap.pixels);
}

QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierToolTip& toolTip)
{
    return writeStructure(argument, toolTip.iconName, toolTip.pixmaps, toolTip.title, toolTip.text);
}

const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierToolTip& toolTip)
{
    return readStructure(argument, toolTip.iconName, toolTip.pixmaps, toolTip.title, toolTip.text);
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuLayoutItem& item)
{
    argument.beginStructure();
    argument << item.id << item.properties;
    // Children travel as variants because a D-Bus signature cannot refer to itself. The array is
    // opened with its element type even when there are no children, as an empty array still needs
    // a signature.
    argument.beginArray(QMetaType::fromType<QDBusVariant>());
    for (const DBusMenuLayoutItem& child : item.children)
        argument << QDBusVariant(QVariant::fromValue(child));
    argument.endArray();
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuLayoutItem& item)
{
    argument.beginStructure();
    argument >> item.id >> item.properties;
    // The loop below appends, so children left in a reused item would otherwise stay in front of
    // the new ones.
    item.children.clear();
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        const QVariant value = child.variant();
        // A structure inside a variant arrives as a QDBusArgument that is still to be read;
        // qdbus_cast() comes back to this operator for it, one level deeper. A variant that
        // already holds the finished item is taken directly.
        if (value.canConvert<QDBusArgument>())
            item.children.append(qdbus_cast<DBusMenuLayoutItem>(value.value<QDBusArgument>()));
        else
            item.children.append(value.value<DBusMenuLayoutItem>());
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItem& item)
{
    return writeStructure(argument, item.id, item.properties);
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItem& item)
{
    return readStructure(argument, item.id, item.properties);
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItemKeys& keys)
{
    return writeStructure(argument, keys.id, keys.properties);
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItemKeys& keys)
{
    return readStructure(argument, keys.id, keys.properties);
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuEvent& event)
{
    return writeStructure(argument, event.id, event.eventId, event.data, event.timestamp);
}

// DBusMenu uses only the id and eventId, but all four fields have to be read to match the
// structure on the bus.
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuEvent& event)
{
    return readStructure(argument, event.id, event.eventId, event.data, event.timestamp);
}

namespace {

// The tray's types and its menu's, all at once: a host reads both.
void registerTrayTypes()
{
    // A local static is initialised once, even with several threads, so later calls cost nothing.
    static const bool registered = [] {
        qDBusRegisterMetaType<StatusNotifierPixmap>();
        // A list needs a registration of its own; that of its element type does not cover it.
        qDBusRegisterMetaType<QList<StatusNotifierPixmap>>();
        qDBusRegisterMetaType<StatusNotifierToolTip>();
        // There is no list registration for this type, as its children are written one by one as
        // variants.
        qDBusRegisterMetaType<DBusMenuLayoutItem>();
        qDBusRegisterMetaType<DBusMenuItem>();
        qDBusRegisterMetaType<QList<DBusMenuItem>>();
        qDBusRegisterMetaType<DBusMenuItemKeys>();
        qDBusRegisterMetaType<QList<DBusMenuItemKeys>>();
        qDBusRegisterMetaType<DBusMenuEvent>();
        qDBusRegisterMetaType<QList<DBusMenuEvent>>();
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace

// Either of the two public functions registers both sets, so it does not matter which runs first
// or how often.
void registerStatusNotifierTypes()
{
    registerTrayTypes();
}

void registerDBusMenuTypes()
{
    registerTrayTypes();
}

} // namespace kelvra
