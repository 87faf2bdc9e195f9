#include "dbus_menu.h"

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QDBusMetaType>

#include <algorithm>

namespace kelvra {

using namespace Qt::StringLiterals;

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuLayoutItem& item)
{
    argument.beginStructure();
    argument << item.id << item.properties;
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
    item.children.clear();
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        const QVariant value = child.variant();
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
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItem& item)
{
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItemKeys& keys)
{
    argument.beginStructure();
    argument << keys.id << keys.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItemKeys& keys)
{
    argument.beginStructure();
    argument >> keys.id >> keys.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuEvent& event)
{
    argument.beginStructure();
    argument << event.id << event.eventId << event.data << event.timestamp;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuEvent& event)
{
    argument.beginStructure();
    argument >> event.id >> event.eventId >> event.data >> event.timestamp;
    argument.endStructure();
    return argument;
}

void registerDBusMenuTypes()
{
    static const bool registered = [] {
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

// The protocol on the bus, over the menu it belongs to.
class DBusMenuAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)

public:
    explicit DBusMenuAdaptor(DBusMenu* menu)
        : QDBusAbstractAdaptor(menu)
        , m_menu(menu)
    {
        connect(menu, &DBusMenu::layoutUpdated, this, &DBusMenuAdaptor::LayoutUpdated);
        connect(menu, &DBusMenu::itemsPropertiesUpdated, this,
                &DBusMenuAdaptor::ItemsPropertiesUpdated);
    }

    uint version() const { return 3; }
    QString textDirection() const { return u"ltr"_s; }
    QString status() const { return u"normal"_s; }
    QStringList iconThemePath() const { return {}; }

public Q_SLOTS:
    uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                   const QDBusMessage& message, kelvra::DBusMenuLayoutItem& layout)
    {
        if (!m_menu->contains(parentId)) {
            refuse(message, u"There is no menu item %1."_s.arg(parentId));
            return 0;
        }
        layout = m_menu->layout(parentId, recursionDepth, propertyNames);
        return m_menu->revision();
    }

    QList<kelvra::DBusMenuItem> GetGroupProperties(const QList<int>& ids,
                                                   const QStringList& propertyNames)
    {
        return m_menu->properties(ids, propertyNames);
    }

    QDBusVariant GetProperty(int id, const QString& name, const QDBusMessage& message)
    {
        const QList<DBusMenuItem> found = m_menu->properties({id}, {name});
        if (found.isEmpty() || !found.first().properties.contains(name)) {
            refuse(message, u"Menu item %1 has no %2."_s.arg(id).arg(name));
            return QDBusVariant(QVariant(0));
        }
        return QDBusVariant(found.first().properties.value(name));
    }

    void Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp,
               const QDBusMessage& message)
    {
        Q_UNUSED(data);
        Q_UNUSED(timestamp);
        if (!m_menu->event(id, eventId))
            refuse(message, u"There is no menu item %1."_s.arg(id));
    }

    QList<int> EventGroup(const QList<kelvra::DBusMenuEvent>& events, const QDBusMessage& message)
    {
        QList<int> missing;
        for (const DBusMenuEvent& event : events) {
            if (!m_menu->event(event.id, event.eventId))
                missing.append(event.id);
        }
        if (!events.isEmpty() && missing.size() == events.size())
            refuse(message, u"None of the menu items exists."_s);
        return missing;
    }

    // The menu never changes just before it is shown.
    bool AboutToShow(int id)
    {
        Q_UNUSED(id);
        return false;
    }

    QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors)
    {
        for (int id : ids) {
            if (!m_menu->contains(id))
                idErrors.append(id);
        }
        return {};
    }

Q_SIGNALS:
    void LayoutUpdated(uint revision, int parent);
    void ItemsPropertiesUpdated(const QList<kelvra::DBusMenuItem>& updatedProps,
                                const QList<kelvra::DBusMenuItemKeys>& removedProps);
    void ItemActivationRequested(int id, uint timestamp);

private:
    // An error for the caller in place of the reply.
    void refuse(const QDBusMessage& message, const QString& text)
    {
        message.setDelayedReply(true);
        m_menu->bus().send(message.createErrorReply(QDBusError::InvalidArgs, text));
    }

    DBusMenu* m_menu;
};

namespace {

// The protocol marks a mnemonic with "_"; a real underscore is doubled.
QString escapedLabel(const QString& label)
{
    QString escaped = label;
    return escaped.replace(u'_', u"__"_s);
}

} // namespace

DBusMenu::DBusMenu(QObject* parent)
    : QObject(parent)
    , m_bus(QString())
{
    registerDBusMenuTypes();
    new DBusMenuAdaptor(this);
}

DBusMenu::~DBusMenu()
{
    if (!m_path.isEmpty())
        m_bus.unregisterObject(m_path);
}

bool DBusMenu::exportOn(const QDBusConnection& bus, const QString& path)
{
    if (!bus.isConnected() || !QDBusConnection(bus).registerObject(path, this))
        return false;
    m_bus = bus;
    m_path = path;
    return true;
}

void DBusMenu::setEntries(const QList<Entry>& entries)
{
    const bool sameItems = std::equal(
        entries.begin(), entries.end(), m_entries.begin(), m_entries.end(),
        [](const Entry& a, const Entry& b) { return a.id == b.id && a.separator == b.separator; });
    const QList<Entry> old = std::exchange(m_entries, entries);
    if (!sameItems) {
        ++m_revision;
        Q_EMIT layoutUpdated(m_revision, 0);
        return;
    }
    QList<DBusMenuItem> changed;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries[i] != old[i])
            changed.append({entries[i].id, propertiesOf(entries[i].id, {})});
    }
    if (!changed.isEmpty())
        Q_EMIT itemsPropertiesUpdated(changed, {});
}

bool DBusMenu::contains(int id) const
{
    return id == 0 || std::any_of(m_entries.begin(), m_entries.end(),
                                  [id](const Entry& entry) { return entry.id == id; });
}

QVariantMap DBusMenu::propertiesOf(int id, const QStringList& names) const
{
    QVariantMap all;
    if (id == 0) {
        all.insert(u"children-display"_s, u"submenu"_s);
    } else {
        const auto entry = std::find_if(m_entries.begin(), m_entries.end(),
                                        [id](const Entry& entry) { return entry.id == id; });
        if (entry == m_entries.end())
            return {};
        if (entry->separator) {
            all.insert(u"type"_s, u"separator"_s);
        } else {
            all.insert(u"label"_s, escapedLabel(entry->label));
            all.insert(u"enabled"_s, entry->enabled);
        }
        all.insert(u"visible"_s, true);
    }
    if (names.isEmpty())
        return all;
    QVariantMap picked;
    for (const QString& name : names) {
        if (all.contains(name))
            picked.insert(name, all.value(name));
    }
    return picked;
}

DBusMenuLayoutItem DBusMenu::layout(int parentId, int depth, const QStringList& names) const
{
    DBusMenuLayoutItem item{parentId, propertiesOf(parentId, names), {}};
    // Only the menu itself has children; a depth of 0 asks for none, -1 for all.
    if (parentId == 0 && depth != 0) {
        for (const Entry& entry : m_entries)
            item.children.append({entry.id, propertiesOf(entry.id, names), {}});
    }
    return item;
}

QList<DBusMenuItem> DBusMenu::properties(const QList<int>& ids, const QStringList& names) const
{
    QList<DBusMenuItem> found;
    // No ids asks for every item.
    QList<int> wanted = ids;
    if (wanted.isEmpty()) {
        for (const Entry& entry : m_entries)
            wanted.append(entry.id);
    }
    for (int id : wanted) {
        if (contains(id))
            found.append({id, propertiesOf(id, names)});
    }
    return found;
}

bool DBusMenu::event(int id, const QString& eventId)
{
    if (id == 0)
        return true;
    const auto entry = std::find_if(m_entries.begin(), m_entries.end(),
                                    [id](const Entry& entry) { return entry.id == id; });
    if (entry == m_entries.end())
        return false;
    // After the reply: what the item does may take the menu away.
    if (eventId == u"clicked" && entry->enabled && !entry->separator)
        QMetaObject::invokeMethod(
            this, [this, id] { Q_EMIT triggered(id); }, Qt::QueuedConnection);
    return true;
}

} // namespace kelvra

#include "dbus_menu.moc"
