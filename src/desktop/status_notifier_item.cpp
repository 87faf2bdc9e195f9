#include "status_notifier_item.h"

#include "dbus_call.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QImage>
#include <QImageReader>
#include <QtEndian>

namespace kelvra {

using namespace Qt::StringLiterals;

QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierPixmap& pixmap)
{
    argument.beginStructure();
    argument << pixmap.width << pixmap.height << pixmap.pixels;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierPixmap& pixmap)
{
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.pixels;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierToolTip& toolTip)
{
    argument.beginStructure();
    argument << toolTip.iconName << toolTip.pixmaps << toolTip.title << toolTip.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierToolTip& toolTip)
{
    argument.beginStructure();
    argument >> toolTip.iconName >> toolTip.pixmaps >> toolTip.title >> toolTip.text;
    argument.endStructure();
    return argument;
}

void registerStatusNotifierTypes()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<StatusNotifierPixmap>();
        qDBusRegisterMetaType<QList<StatusNotifierPixmap>>();
        qDBusRegisterMetaType<StatusNotifierToolTip>();
        return true;
    }();
    Q_UNUSED(registered);
}

// The item's interface on the bus.
class StatusNotifierItemAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconThemePath READ none)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QString IconName READ none)
    Q_PROPERTY(QList<kelvra::StatusNotifierPixmap> IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ none)
    Q_PROPERTY(QList<kelvra::StatusNotifierPixmap> OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ none)
    Q_PROPERTY(QList<kelvra::StatusNotifierPixmap> AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ none)
    Q_PROPERTY(kelvra::StatusNotifierToolTip ToolTip READ toolTip)

public:
    explicit StatusNotifierItemAdaptor(StatusNotifierItem* item)
        : QDBusAbstractAdaptor(item)
        , m_item(item)
    {
        connect(item, &StatusNotifierItem::newIcon, this, &StatusNotifierItemAdaptor::NewIcon);
        connect(item, &StatusNotifierItem::newToolTip, this,
                &StatusNotifierItemAdaptor::NewToolTip);
    }

    QString category() const { return u"ApplicationStatus"_s; }
    QString id() const { return m_item->id(); }
    QString title() const { return m_item->title(); }
    QString status() const { return u"Active"_s; }
    int windowId() const { return 0; }
    QString none() const { return {}; }
    QDBusObjectPath menu() const
    {
        return QDBusObjectPath(QString::fromLatin1(StatusNotifierItem::menuPath));
    }
    // A click opens the window; the menu is on the other button.
    bool itemIsMenu() const { return false; }
    QList<StatusNotifierPixmap> iconPixmap() const { return m_item->iconPixmaps(); }
    QList<StatusNotifierPixmap> noPixmaps() const { return {}; }
    StatusNotifierToolTip toolTip() const { return m_item->toolTip(); }

public Q_SLOTS:
    void Activate(int x, int y)
    {
        Q_UNUSED(x);
        Q_UNUSED(y);
        QMetaObject::invokeMethod(m_item, &StatusNotifierItem::activate, Qt::QueuedConnection);
    }
    // The host shows the exported menu itself; there is no menu of our own to pop up.
    void ContextMenu(int x, int y)
    {
        Q_UNUSED(x);
        Q_UNUSED(y);
    }
    void SecondaryActivate(int x, int y)
    {
        Q_UNUSED(x);
        Q_UNUSED(y);
    }
    void Scroll(int delta, const QString& orientation)
    {
        Q_UNUSED(delta);
        Q_UNUSED(orientation);
    }
    // Sent by the host before Activate, so that the window may take the focus on Wayland.
    void ProvideXdgActivationToken(const QString& token) { m_item->setActivationToken(token); }

Q_SIGNALS:
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString& status);

private:
    StatusNotifierItem* m_item;
};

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

StatusNotifierItem::StatusNotifierItem(const QString& id, const QString& title,
                                       const QDBusConnection& bus, QObject* parent)
    : QObject(parent)
    , m_id(id)
    , m_title(title)
    , m_bus(bus)
    , m_serviceName(u"org.kde.StatusNotifierItem-%1-1"_s.arg(QCoreApplication::applicationPid()))
{
    registerStatusNotifierTypes();
    new StatusNotifierItemAdaptor(this);
    m_toolTip.title = title;
}

StatusNotifierItem::~StatusNotifierItem()
{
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
    if (!m_bus.isConnected() || !m_bus.registerObject(QString::fromLatin1(itemPath), this))
        return false;
    m_menu.exportOn(m_bus, QString::fromLatin1(menuPath));
    m_onBus = true;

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
    request << m_serviceName << uint(4); // DBUS_NAME_FLAG_DO_NOT_QUEUE
    callDBus(m_bus, request, callTimeout, this, [this](const QDBusPendingReply<uint>& reply) {
        if (reply.isError() || reply.value() != 1) // DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER
            m_serviceName = m_bus.baseService();
        offer();
    });
    return true;
}

void StatusNotifierItem::setIconSource(const QString& source)
{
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
    if (cached != m_pixmaps.constEnd())
        return *cached;
    QList<StatusNotifierPixmap> pixmaps;
    for (int size : iconSizes()) {
        QImageReader reader(m_iconSource);
        reader.setScaledSize(QSize(size, size));
        const QImage image = reader.read().convertToFormat(QImage::Format_ARGB32);
        if (image.isNull())
            continue;
        StatusNotifierPixmap pixmap{image.width(), image.height(), {}};
        pixmap.pixels.resize(qsizetype(image.width()) * image.height() * 4);
        auto* out = reinterpret_cast<uchar*>(pixmap.pixels.data());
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
    Q_EMIT activated(std::exchange(m_activationToken, QString()));
}

void StatusNotifierItem::watcherChanged(const QString& owner)
{
    if (owner.isEmpty()) {
        ++m_offer; // an answer from the old watcher no longer counts
        setState(false, false);
        return;
    }
    offer();
}

void StatusNotifierItem::offer()
{
    const int offer = ++m_offer;
    QDBusMessage call = watcherCall(u"RegisterStatusNotifierItem"_s);
    call << m_serviceName;
    callDBus(m_bus, call, callTimeout, this, [this, offer](const QDBusPendingCall& reply) {
        if (offer != m_offer)
            return;
        if (reply.isError()) {
            setState(false, false);
            return;
        }
        m_registered = true;
        checkHost();
    });
}

void StatusNotifierItem::checkHost()
{
    const int offer = m_offer;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(watcherService), QString::fromLatin1(watcherPath),
        u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
    call << QString::fromLatin1(watcherInterface) << u"IsStatusNotifierHostRegistered"_s;
    call.setAutoStartService(false);
    callDBus(m_bus, call, callTimeout, this,
             [this, offer](const QDBusPendingReply<QDBusVariant>& reply) {
                 if (offer == m_offer)
                     setState(m_registered, !reply.isError() && reply.value().variant().toBool());
             });
}

void StatusNotifierItem::hostRegistered()
{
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
    const bool wasShown = isShown();
    m_registered = registered;
    m_hostPresent = hostPresent;
    if (isShown() != wasShown)
        Q_EMIT shownChanged();
}

} // namespace kelvra

#include "status_notifier_item.moc"
