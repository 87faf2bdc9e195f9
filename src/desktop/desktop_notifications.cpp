/*
 * Sends notices to the session's notification server and turns the server's signals back into
 * clicks. The first notice makes it ask what the server can do; notices queue until the answer
 * comes and then go out in order, and later ones are sent at once. Replies to sent notices fill
 * two maps, id to topic and topic to latest id, which let a click be traced to its topic and a new
 * notice replace an old one. Every counted notice must reach finished() exactly once, whether
 * shown, refused or dropped, or sent() would come too early or not at all.
 */
#include "desktop_notifications.h"

#include "dbus_call.h"
#include "desktop_logging.h"

#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace kelvra {

using namespace Qt::StringLiterals;

namespace {

QDBusMessage serverCall(const QString& method)
{
    return QDBusMessage::createMethodCall(QString::fromLatin1(DesktopNotifications::service),
                                          QString::fromLatin1(DesktopNotifications::path),
                                          QString::fromLatin1(DesktopNotifications::interface),
                                          method);
}

} // namespace

DesktopNotifications::DesktopNotifications(const QString& appName, const QString& iconName,
                                           const QString& desktopEntry, const QDBusConnection& bus,
                                           QObject* parent)
    : QObject(parent)
    , m_appName(appName)
    , m_iconName(iconName)
    , m_desktopEntry(desktopEntry)
    , m_bus(bus)
{
    if (!m_bus.isConnected())
        return;
    const QString name = QString::fromLatin1(service);
    const QString objectPath = QString::fromLatin1(path);
    const QString iface = QString::fromLatin1(interface);
    // These connections are made by name, so the slot signatures must match the signal arguments:
    // an id with an action key here, an id with a reason below.
    m_bus.connect(name, objectPath, iface, u"ActionInvoked"_s, this,
                  SLOT(actionInvoked(uint, QString)));
    m_bus.connect(name, objectPath, iface, u"NotificationClosed"_s, this,
                  SLOT(notificationClosed(uint, uint)));
}

QString DesktopNotifications::plainTextBody(const QString& text, bool serverReadsMarkup)
{
    // Cutting comes before escaping, so an entity such as "&lt;" is never split, though the
    // escaped text may exceed the limit. With a limit of 400, a body of 450 becomes 399 characters
    // plus the ellipsis, while one of exactly 400 stays whole.
    QString body = text.size() > maxBodyLength ? text.left(maxBodyLength - 1) + u'\u2026' : text;
    // A server that reads markup would take "<b>" or "<a href=…>" in a body as its own.
    return serverReadsMarkup ? body.toHtmlEscaped() : body;
}

void DesktopNotifications::show(const Notice& notice)
{
    // Nothing is counted here, so sent() does not follow; a caller that waits for it should look
    // at isSending() first.
    if (!m_bus.isConnected())
        return;
    ++m_inFlight;
    // This tests whether the answer is known, not what it was: a server that reads no markup also
    // takes this path.
    if (m_readsMarkup) {
        send(notice);
        return;
    }
    m_waiting.append(notice);
    askCapabilities();
}

void DesktopNotifications::askCapabilities()
{
    // One question serves every notice queued while it is pending.
    if (m_asking)
        return;
    m_asking = true;
    callDBus(m_bus, serverCall(u"GetCapabilities"_s), callTimeout, this,
             [this](const QDBusPendingReply<QStringList>& reply) {
                 m_asking = false;
                 if (reply.isError()) {
                     // Missing or silent: these notices are dropped; the next ones ask again.
                     const qsizetype dropped = m_waiting.size();
                     qCWarning(lcDesktop,
                               "the notification server did not answer (%s): %lld notices dropped",
                               qPrintable(reply.error().name()), qint64(dropped));
                     // The queue is emptied before finished() runs, because a slot on sent() may
                     // call show() and queue a new notice, which must survive.
                     m_waiting.clear();
                     for (qsizetype i = 0; i < dropped; ++i)
                         finished();
                     return;
                 }
                 m_readsMarkup = reply.value().contains(u"body-markup"_s);
                 qCDebug(lcDesktop, "the notification server %s markup",
                         *m_readsMarkup ? "reads" : "does not read");
                 for (const Notice& notice : std::exchange(m_waiting, {}))
                     send(notice);
             });
}

void DesktopNotifications::send(const Notice& notice)
{
    // An id of 0 asks the server for a new notice; value() also gives 0 for a topic with no known
    // id.
    const uint replaces = notice.topic.isEmpty() ? 0 : m_topicIds.value(notice.topic);
    QVariantMap hints;
    hints.insert(u"desktop-entry"_s, m_desktopEntry);
    // The notification specification wants urgency as a byte, so a plain int would go out with the
    // wrong type; 1 is normal.
    hints.insert(u"urgency"_s, QVariant::fromValue(uchar(1)));
    QDBusMessage call = serverCall(u"Notify"_s);
    // The order is fixed by Notify. Actions come as pairs of key and label, and "default" is the
    // key actionInvoked() looks for; the final -1 leaves the expiry time to the server.
    call << m_appName << replaces << m_iconName << notice.summary
         << plainTextBody(notice.body, m_readsMarkup.value_or(false))
         // A click on the notice opens the application.
         << (notice.opensApp ? QStringList{u"default"_s, tr("Open")} : QStringList()) << hints
         << int(-1);
    callDBus(m_bus, call, callTimeout, this,
             [this, topic = notice.topic](const QDBusPendingReply<uint>& reply) {
                 if (reply.isError())
                     qCWarning(lcDesktop, "a notification was not shown: %s",
                               qPrintable(reply.error().name()));
                 else
                     qCInfo(lcDesktop, "notification %u shown%s%s", reply.value(),
                            topic.isEmpty() ? "" : ", topic ", qPrintable(topic));
                 if (!reply.isError()) {
                     m_ours.insert(reply.value(), topic);
                     if (!topic.isEmpty())
                         m_topicIds.insert(topic, reply.value());
                 }
                 finished();
             });
}

void DesktopNotifications::finished()
{
    if (--m_inFlight == 0)
        Q_EMIT sent();
}

void DesktopNotifications::actionInvoked(uint id, const QString& action)
{
    // The signal can concern another application's notice, so ids missing from m_ours are ignored.
    if (m_ours.contains(id) && action == u"default") {
        qCInfo(lcDesktop, "notification %u clicked", id);
        Q_EMIT clicked(m_ours.value(id));
    }
}

void DesktopNotifications::notificationClosed(uint id, uint reason)
{
    if (m_ours.remove(id))
        qCDebug(lcDesktop, "notification %u closed, reason %u", id, reason);
    // The map is keyed by topic, so the id has to be searched for. A topic that has moved on to a
    // newer id keeps its entry.
    for (auto it = m_topicIds.begin(); it != m_topicIds.end();) {
        if (it.value() == id)
            it = m_topicIds.erase(it);
        else
            ++it;
    }
}

} // namespace kelvra
