#include "vpn_controller.h"

#include "keychain_helper.h"
#include "platform/network_manager/nm_vpn_manager.h"

#include <QCoreApplication>
#include <QPointer>

#include <memory>
#include <utility>

namespace kelvra {

namespace {

// The application's one VPN manager, the same object every time, living as long as the
// application object: NetworkManager's, whose secret agent answers from the keyring through a
// store of its own.
QPointer<SecretStore>& sharedKeyring()
{
    static QPointer<SecretStore> keyring;
    return keyring;
}

VPNManager& sharedManager()
{
    static QPointer<NMVPNManager> manager;
    if (!manager) {
        auto keyring = std::make_shared<SecretStore>();
        sharedKeyring() = keyring.get();
        manager = new NMVPNManager(
            [keyring](QByteArray reference) {
                return KeychainHelper::password(std::move(reference), *keyring);
            },
            QCoreApplication::instance());
    }
    return *manager;
}

} // namespace

VPNController::VPNController(QObject* parent)
    : VPNController(sharedManager(), parent)
{
    m_agentKeyring = sharedKeyring();
    if (m_agentKeyring)
        QObject::connect(m_agentKeyring, &SecretStore::waitingChanged, this,
                         &VPNController::keyringWaitingChanged);
}

VPNController::VPNController(VPNManager& manager, QObject* parent)
    : QObject(parent)
    , m_status(VPNStatus::invalid)
    , m_config(VPNConfig::load())
    , m_manager(manager)
{
    // The handler holds the controller weakly and always reads the status from the manager.
    // The manager outlives the controller, so the connection stays; a later notification finds
    // the controller gone and does nothing.
    VPNManager* source = &m_manager;
    QObject::connect(source, &VPNManager::statusDidChange, source,
                     [controller = QPointer<VPNController>(this), source] {
                         if (!controller)
                             return;
                         controller->setStatus(source->connection().status());
                         // A tunnel that is up leaves no error standing, whoever started it.
                         if (controller->status() == VPNStatus::connected &&
                             controller->lastError())
                             controller->setLastError(std::nullopt);
                     });
    // The system's status alone would only say "Disconnected" after a failed tunnel.
    // A password the keyring refused to store says more than the tunnel's failure without it.
    QObject::connect(source, &VPNManager::tunnelDidFail, source,
                     [controller = QPointer<VPNController>(this)](const QString& reason) {
                         if (controller && !controller->m_storeFailed)
                             controller->setLastError(reason);
                     });
    QObject::connect(&m_keyring, &SecretStore::waitingChanged, this,
                     &VPNController::keyringWaitingChanged);
}

bool VPNController::keyringWaiting() const
{
    return m_keyring.waiting() || (m_agentKeyring && m_agentKeyring->waiting());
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

bool VPNController::offersDisconnect() const
{
    return m_status == VPNStatus::connected || m_status == VPNStatus::connecting ||
           m_status == VPNStatus::reasserting;
}

void VPNController::setConfig(const VPNConfig& config)
{
    m_config = config;
    Q_EMIT configChanged();
}

void VPNController::setPassword(const QString& password)
{
    m_password = password;
    m_passwordStored = false;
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

bool VPNController::failed(const VPNCompletion& completion)
{
    if (!completion)
        return false;
    setLastError(completion->localizedDescription);
    return true;
}

QCoro::Task<> VPNController::loadPreferences()
{
    const Lifetime::Guard alive = m_lifetime.guard();
    const VPNCompletion loaded = co_await m_manager.loadFromPreferences();
    if (!alive || failed(loaded))
        co_return;
    setStatus(m_manager.connection().status());
}

QCoro::Task<> VPNController::apply()
{
    const Lifetime::Guard alive = m_lifetime.guard();
    // One apply at a time: overlapping ones would replace the keyring item under each other's
    // reference.
    while (m_applying) {
        co_await m_applyWaiters;
        if (!alive)
            co_return;
    }
    m_applying = true;
    co_await applyAlone();
    if (!alive)
        co_return;
    m_applying = false;
    m_applyWaiters.wake();
}

QCoro::Task<> VPNController::applyAlone()
{
    const Lifetime::Guard alive = m_lifetime.guard();
    // The profile is kept even when a later step fails. When it cannot be kept, the system
    // still gets it, and the user learns that it will be gone at the next start.
    if (const std::optional<QString> failure = m_config.save())
        setLastError(tr("The profile could not be saved: %1").arg(*failure));

    // An empty field keeps the stored password in force, and so does the one stored already.
    std::optional<bool> newPasswordStored;
    if (!m_password.isEmpty() && !(m_passwordStored && m_storedFor == m_config.username)) {
        const QString account = m_config.username;
        const SecretResult<Done> stored =
            co_await KeychainHelper::setPassword(m_password, account, m_keyring);
        if (!alive)
            co_return;
        newPasswordStored = bool(stored);
        if (!stored) {
            m_storeFailed = true;
            setLastError(tr("The password could not be stored in the keyring: %1")
                             .arg(stored.error().message));
        } else {
            m_passwordStored = true;
            m_storedFor = account;
        }
    }

    const VPNCompletion loaded = co_await m_manager.loadFromPreferences();
    if (!alive || failed(loaded))
        co_return;
    const std::optional<VPNProtocolIKEv2> stored = m_manager.protocolConfiguration();
    // Before the steps that may fail, when the connection is already there.
    if (newPasswordStored && !m_manager.configurationIdentifier().isEmpty()) {
        co_await updateDesktopCopy(*std::exchange(newPasswordStored, std::nullopt));
        if (!alive)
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
    if (!alive)
        co_return;
    // A keyring that cannot answer now says nothing about the item: the reference stays.
    if (reference)
        protocol.passwordReference = reference.value();
    else if (stored && stored->username == protocol.username)
        protocol.passwordReference = stored->passwordReference;
    protocol.authenticationMethod = VPNProtocolIKEv2::AuthenticationMethod::none;
    protocol.useExtendedAuthentication = true;
    protocol.deadPeerDetectionRate = VPNProtocolIKEv2::DeadPeerDetectionRate::medium;
    protocol.disconnectOnSleep = false;

    m_manager.setProtocolConfiguration(protocol);
    m_manager.setLocalizedDescription(QStringLiteral("KelvraVPN"));
    m_manager.setEnabled(true);

    const VPNCompletion saved = co_await m_manager.saveToPreferences();
    if (!alive || failed(saved))
        co_return;
    const VPNCompletion reloaded = co_await m_manager.loadFromPreferences();
    if (!alive || failed(reloaded))
        co_return;
    setStatus(m_manager.connection().status());
    if (newPasswordStored)
        co_await updateDesktopCopy(*newPasswordStored);
}

QCoro::Task<> VPNController::updateDesktopCopy(bool passwordStored)
{
    const Lifetime::Guard alive = m_lifetime.guard();
    const QString uuid = m_manager.configurationIdentifier();
    if (uuid.isEmpty())
        co_return;
    // A password the keyring did not take must not live on in the copy either.
    SecretResult<Done> copied = Done();
    if (passwordStored)
        copied = co_await NMConnectionSecrets::setVPNPassword(
            uuid, tr("VPN password for %1").arg(m_manager.localizedDescription()),
            m_password.toUtf8(), m_keyring);
    else
        copied = co_await NMConnectionSecrets::removeVPNPassword(uuid, m_keyring);
    if (alive && !copied)
        setLastError(tr("The password could not be stored for the desktop's network menu: %1")
                         .arg(copied.error().message));
}

QCoro::Task<> VPNController::connect()
{
    const Lifetime::Guard alive = m_lifetime.guard();
    // The user's latest action wins: a later connect() or disconnect() takes this one's place.
    const quint64 action = ++m_actions;
    setLastError(std::nullopt);
    m_storeFailed = false;
    co_await apply();
    if (!alive || action != m_actions)
        co_return;
    // The start is tried even when applying failed; its failure replaces that message.
    const VPNCompletion started = co_await m_manager.connection().startVPNTunnel();
    if (!alive)
        co_return;
    if (action != m_actions) {
        // Disconnect was pressed while NetworkManager was starting the tunnel.
        if (!started)
            m_manager.connection().stopVPNTunnel();
        co_return;
    }
    failed(started);
}

void VPNController::disconnect()
{
    ++m_actions;
    m_manager.connection().stopVPNTunnel();
}

} // namespace kelvra
