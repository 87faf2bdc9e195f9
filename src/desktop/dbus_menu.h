#pragma once

#include "dbus_menu_types.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace kelvra {

// A flat menu (items and separators) exported on the session bus in the com.canonical.dbusmenu
// protocol, the one tray hosts use to show a StatusNotifierItem's menu. The host draws the menu;
// the application only describes it and hears which item was chosen.
class DBusMenu : public QObject
{
    Q_OBJECT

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

Q_SIGNALS:
    // The user chose the item.
    void triggered(int id);

    // To the bus.
    void layoutUpdated(uint revision, int parent);
    void itemsPropertiesUpdated(const QList<kelvra::DBusMenuItem>& updated,
                                const QList<kelvra::DBusMenuItemKeys>& removed);

private:
    QVariantMap propertiesOf(int id, const QStringList& names) const;

    QList<Entry> m_entries;
    uint m_revision = 1;
    QDBusConnection m_bus;
    QString m_path;
};

} // namespace kelvra
