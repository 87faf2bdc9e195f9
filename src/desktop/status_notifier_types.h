#pragma once

// The values of the StatusNotifierItem protocol, with their D-Bus marshalling.

#include <QByteArray>
#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QString>

namespace kelvra {

// One size of an icon: (iiay), the pixels as ARGB32 in network byte order.
struct StatusNotifierPixmap
{
    int width = 0;
    int height = 0;
    QByteArray pixels;
};

// (sa(iiay)ss): an icon name, icon pictures, a title and a text.
struct StatusNotifierToolTip
{
    QString iconName;
    QList<StatusNotifierPixmap> pixmaps;
    QString title;
    QString text;
};

QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierPixmap& pixmap);
const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierPixmap& pixmap);
QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierToolTip& toolTip);
const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierToolTip& toolTip);

// Registers the types with Qt D-Bus; safe to call more than once.
void registerStatusNotifierTypes();

} // namespace kelvra

Q_DECLARE_METATYPE(kelvra::StatusNotifierPixmap)
Q_DECLARE_METATYPE(kelvra::StatusNotifierToolTip)
