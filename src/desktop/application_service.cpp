/*
 * Gives one process per session the application's name on the bus, and lets a later launch hand
 * over to it. claim() exports the object and then asks for the name; its result tells the caller
 * whether it is the owner, runs alone, or should call activateOwner() with launchPlatformData().
 * In the owning process that call arrives at Activate(), which queues activate(), and this emits
 * activated() from the event loop. Both ends derive the object path from the same name, so it
 * never has to be passed along.
 */
#include "application_service.h"

#include "application_adaptor.h"
#include "desktop_logging.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>

namespace kelvra {

using namespace Qt::StringLiterals;

ApplicationService::ApplicationService(const QString& name, const QDBusConnection& bus,
                                       QObject* parent)
    : QObject(parent)
    , m_name(name)
    , m_bus(bus)
{
    // The adaptor is owned by this object; registerObject() exports it because it is a child, so
    // it has to exist before claim().
    new ApplicationAdaptor(this);
}

ApplicationService::~ApplicationService()
{
    if (m_exported)
        m_bus.unregisterObject(objectPath());
}

QString ApplicationService::objectPath() const
{
    // com.example.App → /com/example/App, as the desktop's launchers derive it.
    QString path = u'/' + m_name;
    // com.example.my-app gives /com/example/my_app: a bus name may hold a hyphen, an object path
    // may not.
    return path.replace(u'.', u'/').replace(u'-', u'_');
}

ApplicationService::Claim ApplicationService::claim()
{
    if (!m_bus.isConnected()) {
        qCInfo(lcDesktop, "no session bus (%s): running on its own",
               qPrintable(m_bus.lastError().name()));
        return Claim::noBus;
    }
    // m_exported makes a repeated claim() skip this, as a path that is already registered is
    // refused.
    if (!m_exported) {
        m_exported = m_bus.registerObject(objectPath(), this);
        if (!m_exported)
            qCWarning(lcDesktop, "%s could not be put on the bus", qPrintable(objectPath()));
    }
    // The flags rule out waiting in line for the name and losing it to a later process, so the
    // answer is final either way.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        m_bus.interface()->registerService(m_name, QDBusConnectionInterface::DontQueueService,
                                           QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid()) {
        qCWarning(lcDesktop, "%s could not be claimed (%s): running on its own", qPrintable(m_name),
                  qPrintable(reply.error().name()));
        // An error does not say who owns the name, so it counts as having no bus rather than as
        // taken.
        return Claim::noBus;
    }
    if (reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        qCInfo(lcDesktop, "%s claimed on the session bus", qPrintable(m_name));
        return Claim::owned;
    }
    qCInfo(lcDesktop, "%s is taken by another process (reply %d)", qPrintable(m_name),
           int(reply.value()));
    return Claim::taken;
}

bool ApplicationService::activateOwner(const QVariantMap& platformData)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        m_name, objectPath(), u"org.freedesktop.Application"_s, u"Activate"_s);
    call << platformData;
    // If the owner has quit in the meantime, the call should fail and not make the bus start a new
    // process.
    call.setAutoStartService(false);
    // Blocks for at most callTimeout, 5 seconds; a timeout comes back as an error message and so
    // gives false.
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, callTimeout);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qCWarning(lcDesktop, "the running instance did not take the activation: %s",
                  qPrintable(reply.errorName()));
        return false;
    }
    qCInfo(lcDesktop, "handed over to the running instance");
    return true;
}

QVariantMap ApplicationService::launchPlatformData()
{
    QVariantMap data;
    const QString token = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    if (!token.isEmpty())
        data.insert(u"activation-token"_s, token);
    const QString startupId = qEnvironmentVariable("DESKTOP_STARTUP_ID");
    if (!startupId.isEmpty())
        data.insert(u"desktop-startup-id"_s, startupId);
    return data;
}

void ApplicationService::activate(const QVariantMap& platformData)
{
    Q_EMIT activated(platformData);
}

void ApplicationService::Activate(const QVariantMap& platformData)
{
    qCInfo(lcDesktop, "activated over the bus%s",
           platformData.contains(u"activation-token"_s) ? ", with an activation token" : "");
    activateLater(platformData);
}

void ApplicationService::Open(const QStringList& uris, const QVariantMap& platformData)
{
    qCInfo(lcDesktop, "asked over the bus to open %lld files: shown instead", qint64(uris.size()));
    activateLater(platformData);
}

void ApplicationService::ActivateAction(const QString& name, const QVariantList& parameter,
                                        const QVariantMap& platformData)
{
    Q_UNUSED(parameter);
    Q_UNUSED(platformData);
    // The name comes from the caller, so at most 64 characters of it reach the log.
    qCInfo(lcDesktop, "action %s refused: there are none", qPrintable(name.left(64)));
    if (calledFromDBus())
        sendErrorReply(QDBusError::NotSupported, u"There is no action %1."_s.arg(name));
}

void ApplicationService::activateLater(const QVariantMap& platformData)
{
    // The lambda holds its own copy of the data, since the caller's reference is gone when it
    // runs; with this object as the context, it is dropped if the object is destroyed first.
    QMetaObject::invokeMethod(
        this, [this, platformData] { activate(platformData); }, Qt::QueuedConnection);
}

} // namespace kelvra
