#include "vpn_controller.h"

#include "keychain_helper.h"

#include <QPointer>

namespace kelvra {

VPNController::VPNController(QObject* parent)
    : VPNController(VPNManager::shared(), SecretStore(), parent)
{}

VPNController::VPNController(VPNManager& manager, SecretStore keyring, QObject* parent)
    : QObject(parent)
    , m_status(VPNStatus::invalid)
    , m_config(VPNConfig::load())
    , m_manager(manager)
    , m_keyring(keyring)
{
    // The handler holds the controller weakly and always reads the status from the manager.
    // The manager outlives the controller, so the connection stays; a later notification finds
    // the controller gone and does nothing.
    VPNManager* source = &m_manager;
    QObject::connect(source, &VPNManager::statusDidChange, source,
                     [controller = QPointer<VPNController>(this), source] {
                         if (controller)
                             controller->setStatus(source->connection().status());
                     });
    // The system's status alone would only say "Disconnected" after a failed tunnel.
    QObject::connect(source, &VPNManager::tunnelDidFail, source,
                     [controller = QPointer<VPNController>(this)](const QString& reason) {
                         if (controller)
                             controller->setLastError(reason);
                     });
}

QString VPNController::statusText() const
{
    switch (m_status) {
    case VPNStatus::invalid:
        return tr("Not configured");
    case VPNStatus::disconnected:
        return tr("Disconnected");
    case VPNStatus::connecting:
        return tr("Connecting\u2026");
    case VPNStatus::connected:
        return tr("Connected");
    case VPNStatus::reasserting:
        return tr("Reconnecting\u2026");
    case VPNStatus::disconnecting:
        return tr("Disconnecting\u2026");
    }
    return tr("Unknown");
}

bool VPNController::isBusy() const
{
    return m_status == VPNStatus::connecting || m_status == VPNStatus::reasserting ||
           m_status == VPNStatus::disconnecting;
}

void VPNController::setConfig(const VPNConfig& config)
{
    m_config = config;
    Q_EMIT configChanged();
}

void VPNController::setPassword(const QString& password)
{
    m_password = password;
    Q_EMIT passwordChanged();
}

void VPNController::setStatus(VPNStatus status)
{
    m_status = status;
    Q_EMIT statusChanged();
}

void VPNController::setLastError(std::optional<QString> message)
{
    m_lastError = std::move(message);
    Q_EMIT lastErrorChanged();
}

QVariant VPNController::lastErrorValue() const
{
    return m_lastError ? QVariant(*m_lastError) : QVariant();
}

QCoro::Task<> VPNController::loadPreferences()
{
    if (const VPNCompletion failure = co_await m_manager.loadFromPreferences()) {
        setLastError(failure->localizedDescription);
        co_return;
    }
    setStatus(m_manager.connection().status());
}

QCoro::Task<> VPNController::apply()
{
    // The profile is kept even when a later step fails. When it cannot be kept, the system
    // still gets it, and the user learns that it will be gone at the next start.
    if (const std::optional<QString> failure = m_config.save())
        setLastError(tr("The profile could not be saved: %1").arg(*failure));

    // An empty field keeps the stored password in force.
    if (!m_password.isEmpty()) {
        const SecretResult<Done> stored =
            co_await KeychainHelper::setPassword(m_password, m_config.username, m_keyring);
        if (!stored)
            setLastError(tr("The password could not be stored in the keyring: %1")
                             .arg(stored.error().message));
    }

    if (const VPNCompletion failure = co_await m_manager.loadFromPreferences()) {
        setLastError(failure->localizedDescription);
        co_return;
    }

    // The profile is read anew at each step: edits made meanwhile reach the system.
    VPNProtocolIKEv2 protocol;
    protocol.serverAddress = m_config.server;
    protocol.remoteIdentifier = m_config.remoteID.isEmpty() ? m_config.server : m_config.remoteID;
    protocol.localIdentifier = m_config.username;
    protocol.username = m_config.username;
    const SecretResult<std::optional<QByteArray>> reference =
        co_await KeychainHelper::passwordReference(m_config.username, m_keyring);
    if (reference)
        protocol.passwordReference = reference.value();
    protocol.authenticationMethod = VPNProtocolIKEv2::AuthenticationMethod::none;
    protocol.useExtendedAuthentication = true;
    protocol.deadPeerDetectionRate = VPNProtocolIKEv2::DeadPeerDetectionRate::medium;
    protocol.disconnectOnSleep = false;

    m_manager.setProtocolConfiguration(protocol);
    m_manager.setLocalizedDescription(QStringLiteral("KelvraVPN"));
    m_manager.setEnabled(true);

    if (const VPNCompletion failure = co_await m_manager.saveToPreferences()) {
        setLastError(failure->localizedDescription);
        co_return;
    }
    if (const VPNCompletion failure = co_await m_manager.loadFromPreferences()) {
        setLastError(failure->localizedDescription);
        co_return;
    }
    setStatus(m_manager.connection().status());
}

QCoro::Task<> VPNController::connect()
{
    setLastError(std::nullopt);
    co_await apply();
    // The start is tried even when applying failed; its failure replaces that message.
    if (const VPNCompletion failure = co_await m_manager.connection().startVPNTunnel())
        setLastError(failure->localizedDescription);
}

void VPNController::disconnect()
{
    m_manager.connection().stopVPNTunnel();
}

} // namespace kelvra
