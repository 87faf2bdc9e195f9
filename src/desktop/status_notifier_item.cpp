/*
 * Puts a tray icon on the session bus and keeps it registered with the status notifier watcher as
 * that comes and goes. show() exports the item and its menu, subscribes to the watcher's signals
 * and asks for a bus name; once the name is settled, offer() registers the item and checkHost()
 * asks whether a tray is there to draw it. Answers arrive in callbacks, and the offer counter
 * tells current ones from stale ones. Changes of visibility are announced by setState(). In the
 * other direction, a host reads the pictures and tool tip through the adaptor and reports clicks,
 * which end in activated().
 */
#include "status_notifier_item.h"

#include "dbus_call.h"
#include "desktop_logging.h"
#include "statusnotifieritem_adaptor.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QImage>
#include <QImageReader>
#include <QtEndian>

namespace kelvra {

using namespace Qt::StringLiterals;

namespace {

constexpr int callTimeout = 5000;

QDBusMessage watcherCall(const QString& method)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(StatusNotifierItem::watcherService),
        QString::fromLatin1(StatusNotifierItem::watcherPath),
        QString::fromLatin1(StatusNotifierItem::watcherInterface), method);
    // A desktop without a tray must not get one started for us.
    call.setAutoStartService(false);
    return call;
}

} // namespace

// The process id makes the name distinct per process: process 1234 asks for
// org.kde.StatusNotifierItem-1234-1. The adaptor, a child of this object, is what the bus sees, so
// the two change signals are passed on to it by hand.
StatusNotifierItem::StatusNotifierItem(const QString& id, const QString& title,
                                       const QDBusConnection& bus, QObject* parent)
    : QObject(parent)
    , m_id(id)
    , m_title(title)
    , m_bus(bus)
    , m_serviceName(u"org.kde.StatusNotifierItem-%1-1"_s.arg(QCoreApplication::applicationPid()))
{
    registerStatusNotifierTypes();
    auto* adaptor = new StatusNotifierItemAdaptor(this);
    connect(this, &StatusNotifierItem::newIcon, adaptor, &StatusNotifierItemAdaptor::NewIcon);
    connect(this, &StatusNotifierItem::newToolTip, adaptor, &StatusNotifierItemAdaptor::NewToolTip);
    m_toolTip.title = title;
}

StatusNotifierItem::~StatusNotifierItem()
{
    // Only a successful show() owns the path; otherwise it may belong to another object on the
    // same connection.
    if (m_onBus)
        m_bus.unregisterObject(QString::fromLatin1(itemPath));
}

QList<int> StatusNotifierItem::iconSizes()
{
    return {16, 22, 24, 32, 48, 64};
}

bool StatusNotifierItem::show()
{
    if (m_onBus)
        return true;
    // By default registerObject() exports an object's adaptors only, so the class's other methods
    // stay off the bus. On failure m_onBus remains false and show() can be tried again.
    if (!m_bus.isConnected() || !m_bus.registerObject(QString::fromLatin1(itemPath), this)) {
        qCWarning(lcDesktop, "the tray icon could not be put on the bus: %s",
                  m_bus.isConnected() ? "its path is taken" : "no session bus");
        return false;
    }
    // A missing menu is not fatal: the icon can still be shown and clicked.
    if (!m_menu.exportOn(m_bus, QString::fromLatin1(menuPath)))
        qCWarning(lcDesktop, "the tray icon's menu could not be put on the bus");
    m_onBus = true;

    // The watch starts before the first offer, so a watcher that appears while the name is being
    // requested is noticed. It then gets an offer at once, and the one made after the name reply
    // supersedes it.
    auto* watcher = new QDBusServiceWatcher(QString::fromLatin1(watcherService), m_bus,
                                            QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(
        watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
        [this](const QString&, const QString&, const QString& owner) { watcherChanged(owner); });
    const QString service = QString::fromLatin1(watcherService);
    const QString path = QString::fromLatin1(watcherPath);
    const QString interface = QString::fromLatin1(watcherInterface);
    m_bus.connect(service, path, interface, u"StatusNotifierHostRegistered"_s, this,
                  SLOT(hostRegistered()));
    m_bus.connect(service, path, interface, u"StatusNotifierHostUnregistered"_s, this,
                  SLOT(hostUnregistered()));

    // Hosts know items by a name of this form; the connection's own name serves if it is
    // refused.
    QDBusMessage request =
        QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                                       u"org.freedesktop.DBus"_s, u"RequestName"_s);
    // Without queueing the answer is final: the name is either ours now or not at all, so no later
    // grant has to be handled.
    request << m_serviceName << uint(4); // DBUS_NAME_FLAG_DO_NOT_QUEUE
    callDBus(m_bus, request, callTimeout, this, [this](const QDBusPendingReply<uint>& reply) {
        if (reply.isError() || reply.value() != 1) { // DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER
            qCInfo(lcDesktop, "the name %s was not granted (%s): the tray icon goes by %s",
                   qPrintable(m_serviceName),
                   reply.isError() ? qPrintable(reply.error().name())
                                   : qPrintable(u"reply %1"_s.arg(reply.value())),
                   qPrintable(m_bus.baseService()));
            // The unique name of the connection always reaches this process, so the item can be
            // offered under it just as well.
            m_serviceName = m_bus.baseService();
        }
        offer();
    });
    return true;
}

void StatusNotifierItem::setIconSource(const QString& source)
{
    // An unchanged source sends no signal, which spares the hosts from fetching the pictures
    // again.
    if (source == m_iconSource)
        return;
    m_iconSource = source;
    Q_EMIT newIcon();
}

void StatusNotifierItem::setToolTip(const QString& title, const QString& text)
{
    if (title == m_toolTip.title && text == m_toolTip.text)
        return;
    m_toolTip.title = title;
    m_toolTip.text = text;
    Q_EMIT newToolTip();
}

QList<StatusNotifierPixmap> StatusNotifierItem::iconPixmaps()
{
    // Drawn when a host first asks, once per picture.
    const auto cached = m_pixmaps.constFind(m_iconSource);
    // The source string is the key, so a file whose contents change under the same path keeps its
    // first pictures. An empty list is cached too: a source that could not be read is not tried
    // again.
    if (cached != m_pixmaps.constEnd())
        return *cached;
    QList<StatusNotifierPixmap> pixmaps;
    for (int size : iconSizes()) {
        // Each size needs its own reader, and the size must be set before read() so that an SVG is
        // rendered at it instead of being scaled afterwards.
        QImageReader reader(m_iconSource);
        reader.setScaledSize(QSize(size, size));
        const QImage image = reader.read().convertToFormat(QImage::Format_ARGB32);
        // A failed read gives a null image, which stays null through the conversion; that size is
        // left out and the others are still offered.
        if (image.isNull())
            continue;
        StatusNotifierPixmap pixmap{image.width(), image.height(), {}};
        // Four bytes a pixel and no padding between rows: 16 by 16 takes 1024 bytes.
        pixmap.pixels.resize(qsizetype(image.width()) * image.height() * 4);
        auto* out = reinterpret_cast<uchar*>(pixmap.pixels.data());
        // Rows are fetched one by one because a QImage may pad them. Each pixel is a number in the
        // machine's byte order, and the protocol wants alpha first: 0xFF102030 is written as FF 10
        // 20 30 on any machine.
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x, out += 4)
                qToBigEndian(line[x], out);
        }
        pixmaps.append(pixmap);
    }
    m_pixmaps.insert(m_iconSource, pixmaps);
    return pixmaps;
}

void StatusNotifierItem::activate()
{
    // The token is taken out before the signal goes, so it serves one click; a later click without
    // a new token carries an empty one.
    Q_EMIT activated(std::exchange(m_activationToken, QString()));
}

QString StatusNotifierItem::category() const
{
    return u"ApplicationStatus"_s;
}

QString StatusNotifierItem::status() const
{
    return u"Active"_s;
}

QDBusObjectPath StatusNotifierItem::menuObjectPath() const
{
    return QDBusObjectPath(QString::fromLatin1(menuPath));
}

void StatusNotifierItem::Activate(int x, int y)
{
    Q_UNUSED(x);
    Q_UNUSED(y);
    // Queued, so that the host gets its reply before the slots of activated() run; a slow one
    // would otherwise keep the host waiting.
    QMetaObject::invokeMethod(this, &StatusNotifierItem::activate, Qt::QueuedConnection);
}

void StatusNotifierItem::ContextMenu(int x, int y)
{
    Q_UNUSED(x);
    Q_UNUSED(y);
}

// Hosts may make this call, so it has to exist, but this item does nothing on it; the same goes
// for Scroll().
void StatusNotifierItem::SecondaryActivate(int x, int y)
{
    Q_UNUSED(x);
    Q_UNUSED(y);
}

void StatusNotifierItem::Scroll(int delta, const QString& orientation)
{
    Q_UNUSED(delta);
    Q_UNUSED(orientation);
}

void StatusNotifierItem::ProvideXdgActivationToken(const QString& token)
{
    // Kept until the next activate(); a second token before that replaces the first.
    setActivationToken(token);
}

// Runs on each change of the watcher's owner. An empty owner means it left; any other is a new
// watcher that knows nothing of this item, so the item is offered again.
void StatusNotifierItem::watcherChanged(const QString& owner)
{
    if (owner.isEmpty()) {
        qCInfo(lcDesktop, "the status notifier watcher went away");
        ++m_offer; // an answer from the old watcher no longer counts
        setState(false, false);
        return;
    }
    qCInfo(lcDesktop, "a status notifier watcher appeared: %s", qPrintable(owner));
    offer();
}

void StatusNotifierItem::offer()
{
    // The callback keeps its own copy of the number. If offer 1 is pending when the watcher
    // leaves, the counter goes to 2, and to 3 with the offer to the next watcher; the answer to
    // offer 1 then no longer matches and is dropped.
    const int offer = ++m_offer;
    QDBusMessage call = watcherCall(u"RegisterStatusNotifierItem"_s);
    call << m_serviceName;
    callDBus(m_bus, call, callTimeout, this, [this, offer](const QDBusPendingCall& reply) {
        if (offer != m_offer)
            return;
        if (reply.isError()) {
            qCInfo(lcDesktop, "the tray icon was not registered: %s",
                   qPrintable(reply.error().name()));
            setState(false, false);
            return;
        }
        qCInfo(lcDesktop, "the tray icon is registered as %s", qPrintable(m_serviceName));
        // Set directly, without announcing anything: whether the icon is shown is settled by the
        // setState() that ends checkHost().
        m_registered = true;
        checkHost();
    });
}

void StatusNotifierItem::checkHost()
{
    // The counter is read but not raised: the question belongs to the current offer, and a newer
    // offer or a lost watcher voids its answer.
    const int offer = m_offer;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(watcherService), QString::fromLatin1(watcherPath),
        u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
    call << QString::fromLatin1(watcherInterface) << u"IsStatusNotifierHostRegistered"_s;
    call.setAutoStartService(false);
    callDBus(m_bus, call, callTimeout, this,
             [this, offer](const QDBusPendingReply<QDBusVariant>& reply) {
                 // An error counts as no host. Get wraps the property in a variant, which is why
                 // the value is unpacked first.
                 if (offer == m_offer)
                     setState(m_registered, !reply.isError() && reply.value().variant().toBool());
             });
}

void StatusNotifierItem::hostRegistered()
{
    // A host that appears before the registration is accepted needs no action here, since
    // checkHost() asks about hosts right after it.
    if (m_registered)
        setState(true, true);
}

void StatusNotifierItem::hostUnregistered()
{
    // Another host may still be there.
    if (m_registered)
        checkHost();
}

void StatusNotifierItem::setState(bool registered, bool hostPresent)
{
    // Visibility needs both flags, so the signal follows their combination: going from registered
    // without a host to registered with one emits it, while registering with no host around does
    // not.
    const bool wasShown = isShown();
    m_registered = registered;
    m_hostPresent = hostPresent;
    if (isShown() != wasShown) {
        qCInfo(lcDesktop, isShown() ? "a tray shows the icon" : "no tray shows the icon");
        Q_EMIT shownChanged();
    }
}

} // namespace kelvra
