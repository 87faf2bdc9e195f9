#pragma once

#include "dbus_menu_types.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusVariant>
#include <QObject>
#include <QString>

namespace kelvra {

// A flat menu (items and separators) exported on the session bus in the com.canonical.dbusmenu
// protocol, the one tray hosts use to show a StatusNotifierItem's menu. The host draws the menu;
// the application only describes it and hears which item was chosen. The interface on the bus
// is generated from dbus/com.canonical.dbusmenu.xml; it reads the properties and calls the
// methods below.
class DBusMenu : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_PROPERTY(uint Version READ version CONSTANT)
    Q_PROPERTY(QString TextDirection READ textDirection CONSTANT)
    Q_PROPERTY(QString Status READ status CONSTANT)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath CONSTANT)

public:
    struct Entry
    {
        // Chosen by the caller, above 0 (0 is the menu itself) and unique.
        int id = 0;
        QString label;
        bool enabled = true;
        bool separator = false;

        bool operator==(const Entry&) const = default;
    };

    static constexpr const char* interfaceName = "com.canonical.dbusmenu";

    explicit DBusMenu(QObject* parent = nullptr);
    ~DBusMenu() override;

    // Puts the menu on the bus at path; false when the path is taken.
    bool exportOn(const QDBusConnection& bus, const QString& path);

    const QList<Entry>& entries() const { return m_entries; }
    // Tells the hosts what changed: the properties of the same items, or a new layout.
    void setEntries(const QList<Entry>& entries);

    // The protocol's answers.
    uint revision() const { return m_revision; }
    DBusMenuLayoutItem layout(int parentId, int depth, const QStringList& names) const;
    QList<DBusMenuItem> properties(const QList<int>& ids, const QStringList& names) const;
    // false when there is no item id.
    bool event(int id, const QString& eventId);
    bool contains(int id) const;
    const QDBusConnection& bus() const { return m_bus; }

    // The protocol's properties and calls, from the bus.
    uint version() const { return 3; }
    QString textDirection() const;
    QString status() const;
    QStringList iconThemePath() const { return {}; }
    uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                   DBusMenuLayoutItem& layout);
    QList<DBusMenuItem> GetGroupProperties(const QList<int>& ids, const QStringList& propertyNames);
    QDBusVariant GetProperty(int id, const QString& name);
    void Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp);
    QList<int> EventGroup(const QList<DBusMenuEvent>& events);
    // The menu never changes just before it is shown.
    bool AboutToShow(int id);
    QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors);

Q_SIGNALS:
    // The user chose the item.
    void triggered(int id);

    // To the bus.
    void layoutUpdated(uint revision, int parent);
    void itemsPropertiesUpdated(const QList<kelvra::DBusMenuItem>& updated,
                                const QList<kelvra::DBusMenuItemKeys>& removed);

private:
    // An error for the caller in place of the reply.
    void refuse(const QString& text);
    QVariantMap propertiesOf(int id, const QStringList& names) const;

    QList<Entry> m_entries;
    uint m_revision = 1;
    QDBusConnection m_bus;
    QString m_path;
};

} // namespace kelvra
