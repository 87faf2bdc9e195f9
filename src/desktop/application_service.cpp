#include "application_service.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>

namespace kelvra {

using namespace Qt::StringLiterals;

// org.freedesktop.Application, as the desktop's launchers also call it.
class ApplicationAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    explicit ApplicationAdaptor(ApplicationService* service)
        : QDBusAbstractAdaptor(service)
        , m_service(service)
    {}

public Q_SLOTS:
    void Activate(const QVariantMap& platformData) { later(platformData); }
    // The application opens no files: opening shows it.
    void Open(const QStringList& uris, const QVariantMap& platformData)
    {
        Q_UNUSED(uris);
        later(platformData);
    }
    void ActivateAction(const QString& name, const QVariantList& parameter,
                        const QVariantMap& platformData, const QDBusMessage& message)
    {
        Q_UNUSED(parameter);
        Q_UNUSED(platformData);
        message.setDelayedReply(true);
        m_service->bus().send(message.createErrorReply(QDBusError::NotSupported,
                                                       u"There is no action %1."_s.arg(name)));
    }

private:
    // After the reply, so that the caller never waits for the window.
    void later(const QVariantMap& platformData)
    {
        QMetaObject::invokeMethod(
            m_service, [service = m_service, platformData] { service->activate(platformData); },
            Qt::QueuedConnection);
    }

    ApplicationService* m_service;
};

ApplicationService::ApplicationService(const QString& name, const QDBusConnection& bus,
                                       QObject* parent)
    : QObject(parent)
    , m_name(name)
    , m_bus(bus)
{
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
    return path.replace(u'.', u'/').replace(u'-', u'_');
}

ApplicationService::Claim ApplicationService::claim()
{
    if (!m_bus.isConnected())
        return Claim::noBus;
    if (!m_exported)
        m_exported = m_bus.registerObject(objectPath(), this);
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        m_bus.interface()->registerService(m_name, QDBusConnectionInterface::DontQueueService,
                                           QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid())
        return Claim::noBus;
    if (reply.value() == QDBusConnectionInterface::ServiceRegistered)
        return Claim::owned;
    return Claim::taken;
}

bool ApplicationService::activateOwner(const QVariantMap& platformData)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        m_name, objectPath(), u"org.freedesktop.Application"_s, u"Activate"_s);
    call << platformData;
    call.setAutoStartService(false);
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, callTimeout);
    return reply.type() == QDBusMessage::ReplyMessage;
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

} // namespace kelvra

#include "application_service.moc"
