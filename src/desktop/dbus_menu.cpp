/*
 * Serves a menu of one level over D-Bus for a tray host to draw. setEntries() stores the items and
 * signals what changed: the whole layout when items come, go or move, otherwise just the
 * properties of those that differ. The host reads through GetLayout(), GetGroupProperties() and
 * GetProperty(), which all rest on propertiesOf(), and reports clicks through Event() and
 * EventGroup(), which lead to event() and the triggered() signal. Id 0 stands for the menu itself.
 * A host can reach none of this until exportOn() has succeeded.
 */
#include "dbus_menu.h"

#include "dbusmenu_adaptor.h"
#include "desktop_logging.h"

#include <QDBusMessage>

#include <algorithm>

namespace kelvra {

using namespace Qt::StringLiterals;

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
    // Comes before the adaptor and the export, as QtDBus cannot carry the menu's types until they
    // are registered.
    registerDBusMenuTypes();
    auto* adaptor = new DBusMenuAdaptor(this);
    connect(this, &DBusMenu::layoutUpdated, adaptor, &DBusMenuAdaptor::LayoutUpdated);
    connect(this, &DBusMenu::itemsPropertiesUpdated, adaptor,
            &DBusMenuAdaptor::ItemsPropertiesUpdated);
}

DBusMenu::~DBusMenu()
{
    // m_path is set only after a successful export, so a menu that was never exported leaves the
    // bus alone.
    if (!m_path.isEmpty())
        m_bus.unregisterObject(m_path);
}

bool DBusMenu::exportOn(const QDBusConnection& bus, const QString& path)
{
    // registerObject() is not const, hence the copy, which refers to the same connection.
    if (!bus.isConnected() || !QDBusConnection(bus).registerObject(path, this))
        return false;
    m_bus = bus;
    m_path = path;
    return true;
}

void DBusMenu::setEntries(const QList<Entry>& entries)
{
    // Ids and separators in the same order make the same layout: a new label on item 2 is a
    // property change, an added item 7 is a new layout.
    const bool sameItems = std::equal(
        entries.begin(), entries.end(), m_entries.begin(), m_entries.end(),
        [](const Entry& a, const Entry& b) { return a.id == b.id && a.separator == b.separator; });
    // The new entries are in place before any signal goes out, because propertiesOf() and a host
    // that asks back both read m_entries.
    const QList<Entry> old = std::exchange(m_entries, entries);
    if (!sameItems) {
        // Raised before the signal, so that the number sent is the one GetLayout() returns
        // afterwards. The 0 names the menu itself as the part to read again.
        ++m_revision;
        Q_EMIT layoutUpdated(m_revision, 0);
        return;
    }
    QList<DBusMenuItem> changed;
    // The layouts match here, so index i is the same item in both lists. A changed item is sent
    // with all its properties, as an empty list of names selects them all.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries[i] != old[i])
            changed.append({entries[i].id, propertiesOf(entries[i].id, {})});
    }
    if (!changed.isEmpty())
        Q_EMIT itemsPropertiesUpdated(changed, {});
}

bool DBusMenu::contains(int id) const
{
    // The menu itself is not in m_entries, so its id is accepted separately; no entry may use 0.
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
    // Names the item does not have are left out without an error; GetProperty() relies on this to
    // notice them.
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
        // Unknown ids are skipped, so the answer can be shorter than the list asked for.
        if (contains(id))
            found.append({id, propertiesOf(id, names)});
    }
    return found;
}

bool DBusMenu::event(int id, const QString& eventId)
{
    // Events on the menu itself are accepted and have no effect.
    if (id == 0)
        return true;
    const auto entry = std::find_if(m_entries.begin(), m_entries.end(),
                                    [id](const Entry& entry) { return entry.id == id; });
    // False means only that the id is unknown. A click on a disabled item or a separator returns
    // true but triggers nothing.
    if (entry == m_entries.end())
        return false;
    // After the reply: what the item does may take the menu away.
    if (eventId == u"clicked" && entry->enabled && !entry->separator) {
        qCDebug(lcDesktop, "tray menu item %d chosen", id);
        // The id is captured rather than the entry, which setEntries() may have replaced by the
        // time this runs.
        QMetaObject::invokeMethod(
            this, [this, id] { Q_EMIT triggered(id); }, Qt::QueuedConnection);
    }
    return true;
}

QString DBusMenu::textDirection() const
{
    return u"ltr"_s;
}

QString DBusMenu::status() const
{
    return u"normal"_s;
}

void DBusMenu::refuse(const QString& text)
{
    qCInfo(lcDesktop, "tray menu call refused: %s", qPrintable(text.left(200)));
    // sendErrorReply() also keeps QtDBus from sending the slot's normal reply, so what a caller in
    // this class returns after refuse() never reaches the bus.
    if (calledFromDBus())
        sendErrorReply(QDBusError::InvalidArgs, text);
}

uint DBusMenu::GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                         DBusMenuLayoutItem& layout)
{
    if (!contains(parentId)) {
        refuse(u"There is no menu item %1."_s.arg(parentId));
        return 0;
    }
    // The parameter named layout hides the method, hence the explicit this.
    layout = this->layout(parentId, recursionDepth, propertyNames);
    return m_revision;
}

QList<DBusMenuItem> DBusMenu::GetGroupProperties(const QList<int>& ids,
                                                 const QStringList& propertyNames)
{
    return properties(ids, propertyNames);
}

QDBusVariant DBusMenu::GetProperty(int id, const QString& name)
{
    const QList<DBusMenuItem> found = properties({id}, {name});
    if (found.isEmpty() || !found.first().properties.contains(name)) {
        refuse(u"Menu item %1 has no %2."_s.arg(id).arg(name));
        // Needed only to return something; the host gets the error instead.
        return QDBusVariant(QVariant(0));
    }
    return QDBusVariant(found.first().properties.value(name));
}

void DBusMenu::Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp)
{
    Q_UNUSED(data);
    Q_UNUSED(timestamp);
    if (!event(id, eventId))
        refuse(u"There is no menu item %1."_s.arg(id));
}

QList<int> DBusMenu::EventGroup(const QList<DBusMenuEvent>& events)
{
    QList<int> missing;
    for (const DBusMenuEvent& event : events) {
        if (!this->event(event.id, event.eventId))
            missing.append(event.id);
    }
    // Unknown ids among known ones are reported in the reply: events for 2 and 99 return 99 if
    // only 2 exists. The call fails as a whole only when no id is known, and an empty list is no
    // error.
    if (!events.isEmpty() && missing.size() == events.size())
        refuse(u"None of the menu items exists."_s);
    return missing;
}

bool DBusMenu::AboutToShow(int id)
{
    Q_UNUSED(id);
    // False tells the host that it need not read the layout again before showing, since
    // setEntries() already signals each change.
    return false;
}

QList<int> DBusMenu::AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors)
{
    for (int id : ids) {
        if (!contains(id))
            idErrors.append(id);
    }
    // The returned list is for items that need an update, of which there are none; unknown ids go
    // out through idErrors.
    return {};
}

} // namespace kelvra
