#include "vpn_controller.h"

#include "libnm.h"
#include "nm_traffic_block.h"
#include "nm_tunnel_service.h"
#include "password_reference.h"
#include "password_store.h"
#include "tunnel_messages.h"
#include "vpn_logging.h"

#include <QPointer>
#include <QScopeGuard>

#include <QCoroTimer>

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>

namespace kelvra {

namespace {

constexpr std::chrono::seconds longestReconnectPause{60};
// How often a tunnel left over without NetworkManager is looked at again.
constexpr std::chrono::seconds leftOverRecheck{2};

// Failures that the same try, repeated, cannot mend: the user has to act first.
bool retryCannotMend(const TunnelReason& reason)
{
    switch (reason.cause) {
    case TunnelReason::Cause::keyringFailed:
        return true;
    case TunnelReason::Cause::networkManager:
        break;
    default:
        return false;
    }
    return reason.code == NM_ACTIVE_CONNECTION_STATE_REASON_LOGIN_FAILED ||
           reason.code == NM_ACTIVE_CONNECTION_STATE_REASON_NO_SECRETS ||
           reason.code == NM_ACTIVE_CONNECTION_STATE_REASON_CONNECTION_REMOVED ||
           reason.pluginFailure == NM_VPN_PLUGIN_FAILURE_LOGIN_FAILED;
}

} // namespace

VPNController::OwnService VPNController::makeOwnService()
{
    // The agent's store lives as long as its lookups: the agent owns the lookup.
    auto keyring = std::make_shared<SecretStore>();
    QPointer<SecretStore> agentKeyring = keyring.get();
    auto service = std::make_unique<NMTunnelService>([keyring](QString uuid, QByteArray reference) {
        return PasswordStore::password(std::move(uuid), std::move(reference), *keyring);
    });
    return OwnService{std::move(service), agentKeyring};
}

VPNController::VPNController(QObject* parent)
    : VPNController(makeOwnService(), parent)
{}

VPNController::VPNController(OwnService own, QObject* parent)
    : VPNController(*own.service, parent)
{
    m_ownService = std::move(own.service);
    m_agentKeyring = own.agentKeyring;
    if (m_agentKeyring)
        QObject::connect(m_agentKeyring, &SecretStore::waitingChanged, this,
                         &VPNController::keyringWaitingChanged);
    m_sleep = std::make_unique<SystemSleep>();
    QObject::connect(m_sleep.get(), &SystemSleep::aboutToSleep, this, &VPNController::aboutToSleep);
    QObject::connect(m_sleep.get(), &SystemSleep::resumed, this, &VPNController::resumed);
    updateSleepLock();
    m_block = std::make_unique<NMTrafficBlock>();
    QObject::connect(m_block.get(), &NMTrafficBlock::presentChanged, this, [this] {
        if (!m_block->present())
            m_blockLeftOver = false;
        Q_EMIT blockChanged();
    });
}

VPNController::VPNController(TunnelService& service, QObject* parent)
    : QObject(parent)
    , m_status(TunnelState::notSaved)
    , m_config(VPNConfig::load())
    , m_disconnectOnSleep(VPNConfig::loadDisconnectOnSleep())
    , m_service(service)
    , m_blockOutside(VPNConfig::loadSwitch(VPNConfig::blockOutsideKey))
    , m_allowLocalNetwork(VPNConfig::loadSwitch(VPNConfig::allowLocalNetworkKey))
{
    // The handlers hold the controller weakly and always read the state from the service. The
    // service outlives the controller, so the connections stay; a later notification finds
    // the controller gone and does nothing.
    TunnelService* source = &m_service;
    const QPointer<VPNController> weak(this);
    QObject::connect(source, &TunnelService::stateChanged, source, [weak, source] {
        if (!weak)
            return;
        weak->setStatus(source->state());
        if (source->state() != TunnelState::notSaved)
            weak->m_serviceSeen = true;
        weak->resumeAfterService();
    });
    QObject::connect(source, &TunnelService::serviceRunningChanged, source, [weak] {
        if (weak)
            weak->serviceRunningChanged();
    });
    QObject::connect(source, &TunnelService::networkReturned, source, [weak] {
        if (weak)
            weak->reconnectNow();
    });
    QObject::connect(source, &TunnelService::connected, source, [weak] {
        if (!weak)
            return;
        weak->stopReconnecting();
        // A tunnel that is up leaves no error standing, whoever started it.
        if (weak->lastError())
            weak->setLastError(std::nullopt);
        weak->setTunnelFailed(false);
        Q_EMIT weak->tunnelConnected();
    });
    QObject::connect(source, &TunnelService::failed, source, [weak](const TunnelReason& reason) {
        if (weak)
            weak->activationEnded(reason, false);
    });
    QObject::connect(source, &TunnelService::dropped, source, [weak](const TunnelReason& reason) {
        if (weak)
            weak->activationEnded(reason, true);
    });
    QObject::connect(source, &TunnelService::disconnected, source, [weak](bool byUser) {
        if (!weak)
            return;
        // Taken down in another program: that user's word counts as a Disconnect here.
        if (byUser) {
            weak->m_wantUp = false;
            weak->stopReconnecting();
        }
        Q_EMIT weak->tunnelDisconnected(byUser);
    });
    QObject::connect(source, &TunnelService::connectionRemoved, source, [weak] {
        if (weak)
            weak->setLastError(
                TunnelMessages::reasonText(NM_ACTIVE_CONNECTION_STATE_REASON_CONNECTION_REMOVED));
    });
    QObject::connect(&m_keyring, &SecretStore::waitingChanged, this,
                     &VPNController::keyringWaitingChanged);
    m_reconnectTimer.setSingleShot(true);
    QObject::connect(&m_reconnectTimer, &QTimer::timeout, this, &VPNController::reconnectOnce);
}

VPNController::~VPNController() = default;

TunnelState VPNController::shownStatus(TunnelState state) const
{
    return m_reconnecting && state != TunnelState::connected && state != TunnelState::notSaved
               ? TunnelState::reconnecting
               : state;
}

void VPNController::startReconnecting()
{
    m_reconnecting = true;
    m_reconnectTries = 0;
    setStatus(m_service.state());
    scheduleReconnect();
}

void VPNController::stopReconnecting()
{
    m_reconnectTimer.stop();
    if (!m_reconnecting)
        return;
    m_reconnecting = false;
    setStatus(m_service.state());
}

void VPNController::scheduleReconnect()
{
    // At once, then 2, 4, 8 … seconds, never more than a minute.
    const auto pause = m_reconnectTries == 0
                           ? std::chrono::seconds(0)
                           : std::min(longestReconnectPause,
                                      std::chrono::seconds(1LL << std::min(m_reconnectTries, 6)));
    // Nothing to try while the computer sleeps or NetworkManager is away: the wake-up and its
    // return start the tries anew.
    if (m_asleep || !m_service.serviceRunning()) {
        qCInfo(lcVpn, "No reconnect try while %s.",
               m_asleep ? "the computer sleeps" : "NetworkManager is not running");
        m_reconnectTimer.stop();
        return;
    }
    ++m_reconnectTries;
    qCInfo(lcVpn, "Reconnect try %d in %lld s.", m_reconnectTries,
           static_cast<long long>(pause.count()));
    m_reconnectTimer.start(pause);
}

void VPNController::retryFromTheStart()
{
    m_reconnectTries = 0;
    scheduleReconnect();
}

void VPNController::reconnectNow()
{
    if (!m_reconnecting || !m_reconnectTimer.isActive())
        return;
    qCInfo(lcVpn, "The network is back: the reconnect tries at once.");
    retryFromTheStart();
}

QCoro::Task<> VPNController::tellNetworkManagerGone()
{
    const Lifetime::Guard alive = m_lifetime.guard();
    const quint64 round = ++m_serviceGoneRounds;
    // The plugin may still be closing its tunnel when NetworkManager goes: its routes are
    // looked at again until they are gone, so that the message stays true.
    // An error that came meanwhile (a connect pressed, say) says more and stays.
    std::optional<QString> before = m_lastError;
    std::optional<bool> told;
    for (;;) {
        const bool leftOver = co_await m_service.tunnelLeftOver();
        if (!alive || m_service.serviceRunning() || round != m_serviceGoneRounds ||
            m_lastError != before)
            co_return;
        if (told != leftOver) {
            told = leftOver;
            m_serviceGoneMessage =
                leftOver ? tr("The tunnel that was up still carries traffic, but Kelvra VPN cannot "
                              "stop or watch it until NetworkManager runs again.")
                         : tr("Kelvra VPN cannot start, stop or watch the tunnel until "
                              "NetworkManager runs again.");
            qCWarning(lcVpn, "%s", qUtf8Printable(m_serviceGoneMessage));
            setLastError(m_serviceGoneMessage);
            before = m_lastError;
        }
        if (!leftOver)
            co_return;
        co_await QCoro::sleepFor(leftOverRecheck);
        if (!alive)
            co_return;
    }
}

void VPNController::serviceRunningChanged()
{
    if (!m_service.serviceRunning()) {
        qCWarning(lcVpn, "NetworkManager is not running%s.",
                  m_wantUp ? "; the tunnel is wanted back once it is" : "");
        m_awaitingService = m_wantUp;
        m_reconnectTimer.stop();
        setStatus(m_service.state());
        // Never seen running: the failed call's own error says so.
        if (m_serviceSeen)
            tellNetworkManagerGone();
        return;
    }
    qCInfo(lcVpn, "NetworkManager runs again.");
    if (!m_serviceGoneMessage.isEmpty() && m_lastError == m_serviceGoneMessage)
        setLastError(std::nullopt);
    m_serviceGoneMessage.clear();
    setStatus(m_service.state());
    resumeAfterService();
}

void VPNController::resumeAfterService()
{
    // Only once NetworkManager has shown our connection again: before, a try finds none.
    if (!m_awaitingService || !m_service.serviceRunning() ||
        m_service.state() == TunnelState::notSaved)
        return;
    m_awaitingService = false;
    if (!m_wantUp || m_service.state() == TunnelState::connected)
        return;
    if (m_reconnecting) {
        retryFromTheStart();
    } else {
        qCInfo(lcVpn, "NetworkManager is back while the tunnel is wanted: reconnecting.");
        startReconnecting();
    }
}

void VPNController::aboutToSleep()
{
    m_asleep = true;
    m_reconnectTimer.stop();
    if (m_disconnectOnSleep && offersDisconnect()) {
        qCInfo(lcVpn, "The computer goes to sleep: taking the tunnel down first.");
        m_wantUpAfterSleep = m_wantUp;
        m_downForSleep = true;
        ++m_actions;
        m_wantUp = false;
        stopReconnecting();
        m_service.deactivate();
    } else {
        qCInfo(lcVpn, "The computer goes to sleep; the tunnel stays as it is.");
    }
    updateSleepLock();
}

void VPNController::resumed()
{
    m_asleep = false;
    m_downForSleep = false;
    const bool wanted = m_wantUp || std::exchange(m_wantUpAfterSleep, false);
    updateSleepLock();
    if (!wanted)
        return;
    m_wantUp = true;
    updateBlock();
    if (m_status == TunnelState::connected) {
        qCInfo(lcVpn, "The computer woke up: asking the tunnel at once whether it still answers.");
        m_service.checkAlive();
    } else if (m_reconnecting) {
        qCInfo(lcVpn, "The computer woke up: the reconnect tries at once.");
        retryFromTheStart();
    } else if (m_status != TunnelState::connecting) {
        qCInfo(lcVpn, "The computer woke up without the tunnel it had: reconnecting.");
        startReconnecting();
    }
}

void VPNController::updateSleepLock()
{
    if (!m_sleep)
        return;
    const bool up = m_status == TunnelState::connected;
    const bool goingDown = m_downForSleep && (up || m_status == TunnelState::disconnecting);
    if ((up && !m_asleep) || goingDown)
        m_sleep->hold();
    else
        m_sleep->release();
}

QCoro::Task<> VPNController::reconnectOnce()
{
    const Lifetime::Guard alive = m_lifetime.guard();
    if (!m_reconnecting)
        co_return;
    const quint64 action = m_actions;
    // The server's addresses again, as before every connect.
    if (m_block && m_blockOutside) {
        co_await holdBlock();
        if (!alive || action != m_actions || !m_reconnecting)
            co_return;
    }
    const TunnelCompletion started = co_await m_service.activate();
    if (!alive || action != m_actions || !m_reconnecting)
        co_return;
    // Refused at once (NetworkManager away, say): the next try may find it back.
    if (started) {
        // The drop's reason stays the last error: it says why the tunnel is not up.
        qCInfo(lcVpn, "The reconnect was refused: %s", qUtf8Printable(started->message));
        scheduleReconnect();
    }
}

void VPNController::activationEnded(const TunnelReason& reason, bool dropped)
{
    if (m_reconnecting && !dropped && !retryCannotMend(reason)) {
        qCInfo(lcVpn, "The reconnect failed: %s",
               qUtf8Printable(TunnelMessages::reasonText(reason)));
        scheduleReconnect();
        return;
    }
    if (retryCannotMend(reason))
        m_wantUp = false;
    stopReconnecting();
    // The system's state alone would only say "Disconnected" after a failed tunnel. A password
    // the keyring refused to store says more than the tunnel's failure without it.
    if (!m_storeFailed || !m_lastError)
        setLastError(TunnelMessages::reasonText(reason));
    m_lastFailureCode = reason.code;
    qCWarning(lcVpn, "%s: %s", dropped ? "The tunnel dropped" : "The connect failed",
              qUtf8Printable(*m_lastError));
    setTunnelFailed(true);
    if (dropped)
        Q_EMIT tunnelDropped(*m_lastError);
    else
        Q_EMIT connectFailed(*m_lastError);
    if (dropped && m_wantUp) {
        qCInfo(lcVpn, "The tunnel dropped while it was wanted: reconnecting.");
        startReconnecting();
    }
}

bool VPNController::keyringWaiting() const
{
    return m_keyring.waiting() || (m_agentKeyring && m_agentKeyring->waiting());
}

QString VPNController::statusText() const
{
    if (!m_service.serviceRunning())
        return tr("NetworkManager is not running.");
    switch (m_status) {
    case TunnelState::notSaved:
        return tr("Not configured");
    case TunnelState::disconnected:
        return tr("Disconnected");
    case TunnelState::connecting:
        return tr("Connecting\u2026");
    case TunnelState::connected:
        return tr("Connected");
    case TunnelState::reconnecting:
        return tr("Reconnecting\u2026");
    case TunnelState::disconnecting:
        return tr("Disconnecting\u2026");
    }
    return tr("Unknown");
}

bool VPNController::isBusy() const
{
    return m_status == TunnelState::connecting || m_status == TunnelState::reconnecting ||
           m_status == TunnelState::disconnecting;
}

bool VPNController::offersDisconnect() const
{
    return m_status == TunnelState::connected || m_status == TunnelState::connecting ||
           m_status == TunnelState::reconnecting;
}

void VPNController::setConfig(const VPNConfig& config)
{
    const bool before = hasStoredPassword();
    m_config = config;
    Q_EMIT configChanged();
    if (hasStoredPassword() != before)
        Q_EMIT hasStoredPasswordChanged();
}

void VPNController::setDisconnectOnSleep(bool on)
{
    if (on == m_disconnectOnSleep)
        return;
    m_disconnectOnSleep = on;
    qCInfo(lcVpn, "Disconnect when the computer sleeps: %s.", on ? "on" : "off");
    if (const std::optional<QString> failure = VPNConfig::saveDisconnectOnSleep(on)) {
        qCWarning(lcVpn, "The sleep setting could not be saved: %s", qUtf8Printable(*failure));
        setLastError(tr("The setting could not be saved: %1").arg(*failure));
    }
    Q_EMIT disconnectOnSleepChanged();
}

void VPNController::setPassword(const QString& password)
{
    m_password = password;
    Q_EMIT passwordChanged();
}

bool VPNController::hasStoredPassword() const
{
    return !m_storedPasswordAccount.isEmpty() && m_storedPasswordAccount == m_config.username;
}

void VPNController::setStoredPasswordAccount(const QString& account)
{
    if (account == m_storedPasswordAccount)
        return;
    const bool before = hasStoredPassword();
    m_storedPasswordAccount = account;
    if (hasStoredPassword() != before)
        Q_EMIT hasStoredPasswordChanged();
}

void VPNController::setStatus(TunnelState status)
{
    m_status = shownStatus(status);
    updateSleepLock();
    Q_EMIT statusChanged();
    updateBlock();
    Q_EMIT blockChanged();
}

void VPNController::setTunnelFailed(bool failed)
{
    if (failed == m_tunnelFailed)
        return;
    m_tunnelFailed = failed;
    Q_EMIT tunnelFailedChanged();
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

bool VPNController::failed(const TunnelCompletion& completion)
{
    if (!completion)
        return false;
    qCWarning(lcVpn, "The step failed: %s", qUtf8Printable(completion->message));
    setLastError(completion->message);
    return true;
}

QCoro::Task<> VPNController::loadPreferences()
{
    const Lifetime::Guard alive = m_lifetime.guard();
    const TunnelCompletion loaded = co_await m_service.load();
    if (!alive || failed(loaded))
        co_return;
    // The saved connection points to the keyring's item of its user: the keyring holds that
    // password.
    if (const std::optional<TunnelProfile> saved = m_service.profile();
        saved && saved->passwordReference && !saved->passwordReference->isEmpty())
        setStoredPasswordAccount(saved->user);
    setStatus(m_service.state());
    if (!m_block)
        co_return;
    const std::optional<bool> found = co_await m_block->find();
    if (!alive || !found || !*found || m_blockHeld)
        co_return;
    m_blockLeftOver = true;
    qCWarning(lcVpn, "A traffic block of an earlier run is still in place; turning the block off "
                     "or lifting it from the tray lifts it.");
    Q_EMIT blockChanged();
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
    // Whether every step went through: only then does the next apply build on this one.
    bool clean = true;
    const auto endsUnclean = qScopeGuard([&] {
        if (!clean && alive)
            m_applied.reset();
    });

    // The profile is kept even when a later step fails. When it cannot be kept, the system
    // still gets it, and the user learns that it will be gone at the next start.
    const VPNConfig config = m_config;
    if (m_applied && m_applied->config == config) {
        qCInfo(lcVpn, "The profile for server %s, user %s is saved already.",
               qUtf8Printable(config.server), qUtf8Printable(config.username));
    } else {
        qCInfo(lcVpn, "Saving the profile for server %s, user %s.", qUtf8Printable(config.server),
               qUtf8Printable(config.username));
        if (const std::optional<QString> failure = config.save()) {
            qCWarning(lcVpn, "The profile could not be saved: %s", qUtf8Printable(*failure));
            setLastError(tr("The profile could not be saved: %1").arg(*failure));
            clean = false;
        }
    }

    m_keyringDismissed.reset();
    const TunnelCompletion loaded = co_await m_service.load();
    if (!alive)
        co_return;
    if (failed(loaded)) {
        clean = false;
        co_return;
    }
    const std::optional<TunnelProfile> stored = m_service.profile();
    // The password belongs to the connection: to the one NetworkManager has, or to the one the
    // save below adds.
    const QString passwordUuid = m_service.connectionUuidToBe();
    const std::optional<QByteArray> storedReference =
        stored ? stored->passwordReference : std::nullopt;

    // An empty field keeps the stored password in force. A typed one lives here only until the
    // keyring has it.
    QString typed = m_password;
    const auto wipe = qScopeGuard([&typed] { typed.fill(QChar(u'\0')); });
    bool passwordTyped = false;
    bool newPasswordStored = false;
    if (!typed.isEmpty()) {
        const QString account = m_config.username;
        const SecretResult<Done> saved = co_await PasswordStore::setPassword(
            typed, passwordUuid, account, storedReference, m_keyring);
        if (!alive)
            co_return;
        passwordTyped = true;
        if (!saved) {
            // The store logged why. The field keeps the password, for the next try.
            m_storeFailed = true;
            clean = false;
            m_service.passwordWritten(passwordUuid, QString());
            noteDismissal(saved.error());
            setLastError(tr("The password could not be stored in the keyring: %1")
                             .arg(saved.error().message));
        } else {
            newPasswordStored = true;
            m_service.passwordWritten(passwordUuid, typed);
            setStoredPasswordAccount(account);
            // A password typed meanwhile stays, for the next apply to store.
            if (m_password == typed) {
                m_password.clear();
                Q_EMIT passwordChanged();
            }
        }
    }

    // The profile is read anew at each step: edits made meanwhile reach the system.
    TunnelProfile profile;
    profile.name = QStringLiteral("KelvraVPN");
    profile.server = m_config.server;
    // While the block is on, the plugin dials an address the block lets through, learnt before
    // the block goes up: one write of the profile.
    QList<QHostAddress> servers = m_block ? m_block->servers() : QList<QHostAddress>();
    if (m_block && m_blockOutside && servers.isEmpty() &&
        QHostAddress(m_config.server.trimmed()).isNull()) {
        servers = co_await m_block->resolveAhead(m_config.server.trimmed());
        if (!alive)
            co_return;
    }
    profile.serverAddress = dialAddress(m_lastSaved.value_or(TunnelProfile()), servers);
    profile.remoteIdentity = m_config.remoteID.isEmpty() ? m_config.server : m_config.remoteID;
    profile.localIdentity = m_config.username;
    profile.user = m_config.username;
    // The item of the same account, with no new password stored since, keeps its reference.
    if (!passwordTyped && m_applied && m_applied->profile.user == profile.user) {
        profile.passwordReference = m_applied->profile.passwordReference;
    } else if (newPasswordStored) {
        profile.passwordReference =
            PasswordReference::toConnection(passwordUuid, profile.user).toBytes();
    } else if (m_keyringDismissed) {
        // A prompt the person dismissed is not shown again for the same action: the reference
        // NetworkManager has stays.
        clean = false;
        if (stored && stored->user == profile.user)
            profile.passwordReference = storedReference;
    } else {
        qCInfo(lcVpn, "Looking up the keyring's reference to the password of %s.",
               qUtf8Printable(profile.user));
        const SecretResult<std::optional<QByteArray>> reference =
            co_await PasswordStore::passwordReference(passwordUuid, profile.user, storedReference,
                                                      m_keyring);
        if (!alive)
            co_return;
        if (!reference)
            noteDismissal(reference.error());
        if (reference) {
            profile.passwordReference = reference.value();
            if (reference.value())
                setStoredPasswordAccount(profile.user);
            else if (m_storedPasswordAccount == profile.user)
                setStoredPasswordAccount(QString());
        } else {
            // A keyring that cannot answer now says nothing about the item: the reference stays.
            clean = false;
            if (stored && stored->user == profile.user)
                profile.passwordReference = storedReference;
        }
    }

    // Written as before, NetworkManager's copy included, and still there as we wrote it: the
    // service compares it with what it holds and writes nothing; nothing needs reloading.
    const QString uuid = m_service.connectionUuid();
    const bool unchanged = !passwordTyped && m_applied && m_applied->profile == profile &&
                           !uuid.isEmpty() && m_applied->uuid == uuid;
    const TunnelCompletion saved = co_await m_service.save(profile);
    if (!alive)
        co_return;
    if (failed(saved)) {
        clean = false;
        co_return;
    }
    m_lastSaved = profile;
    if (!unchanged) {
        const TunnelCompletion reloaded = co_await m_service.load();
        if (!alive)
            co_return;
        if (failed(reloaded)) {
            clean = false;
            co_return;
        }
    }
    setStatus(m_service.state());
    if (clean)
        m_applied = Applied{config, profile, m_service.connectionUuid()};
}

void VPNController::noteDismissal(const SecretError& error)
{
    if (error.kind != SecretError::Kind::dismissed || m_keyringDismissed)
        return;
    qCInfo(lcVpn,
           "The keyring's prompt was dismissed: no further keyring request for this action.");
    m_keyringDismissed = error.message;
}

QCoro::Task<> VPNController::connect()
{
    const Lifetime::Guard alive = m_lifetime.guard();
    // The user's latest action wins: a later connect() or disconnect() takes this one's place.
    const quint64 action = ++m_actions;
    qCInfo(lcVpn, "Connect.");
    m_wantUp = true;
    stopReconnecting();
    setLastError(std::nullopt);
    setTunnelFailed(false);
    m_storeFailed = false;
    co_await apply();
    if (!alive || action != m_actions) {
        if (alive)
            qCInfo(lcVpn, "A later connect or disconnect takes this connect's place.");
        co_return;
    }
    // The person said no to the keyring: the tunnel's start would only ask again.
    if (m_keyringDismissed) {
        qCWarning(lcVpn, "The connect ends: %s", qUtf8Printable(*m_keyringDismissed));
        m_wantUp = false;
        setLastError(*m_keyringDismissed);
        setTunnelFailed(true);
        Q_EMIT connectFailed(*m_lastError);
        co_return;
    }
    // The block is there before the tunnel starts, for the server's addresses of now.
    if (m_block && m_blockOutside) {
        co_await holdBlock();
        if (!alive || action != m_actions)
            co_return;
    }
    // The start is tried even when applying failed; its failure replaces that message.
    const TunnelCompletion started = co_await m_service.activate();
    if (!alive)
        co_return;
    if (action != m_actions) {
        // Disconnect was pressed while NetworkManager was starting the tunnel.
        qCInfo(lcVpn, "Disconnect was pressed while the tunnel started.");
        if (!started)
            m_service.deactivate();
        co_return;
    }
    if (failed(started)) {
        setTunnelFailed(true);
        Q_EMIT connectFailed(*m_lastError);
    }
}

void VPNController::disconnect()
{
    ++m_actions;
    qCInfo(lcVpn, "Disconnect.");
    m_wantUp = false;
    m_wantUpAfterSleep = false;
    stopReconnecting();
    m_service.deactivate();
    // Disconnect ends the block at once, also one left over.
    if (trafficBlockPresent() || m_blockHeld)
        liftBlock();
}

void VPNController::setBlockOutside(bool on)
{
    if (on == m_blockOutside)
        return;
    m_blockOutside = on;
    qCInfo(lcVpn, "Block traffic outside the VPN: %s.", on ? "on" : "off");
    if (const std::optional<QString> failure =
            VPNConfig::saveSwitch(VPNConfig::blockOutsideKey, on)) {
        qCWarning(lcVpn, "The block setting could not be saved: %s", qUtf8Printable(*failure));
        setLastError(tr("The setting could not be saved: %1").arg(*failure));
    }
    Q_EMIT blockChanged();
    if (!on && (trafficBlockPresent() || m_blockHeld))
        liftBlock();
    else
        updateBlock();
}

void VPNController::setAllowLocalNetwork(bool on)
{
    if (on == m_allowLocalNetwork)
        return;
    m_allowLocalNetwork = on;
    storeSwitch(VPNConfig::allowLocalNetworkKey, on);
    if (m_blockHeld)
        holdBlock();
}

void VPNController::storeSwitch(const char* key, bool on)
{
    qCInfo(lcVpn, "%s: %s.", key, on ? "on" : "off");
    if (const std::optional<QString> failure = VPNConfig::saveSwitch(key, on)) {
        qCWarning(lcVpn, "%s could not be saved: %s", key, qUtf8Printable(*failure));
        setLastError(tr("The setting could not be saved: %1").arg(*failure));
    }
    Q_EMIT blockChanged();
}

bool VPNController::trafficBlockPresent() const
{
    return m_block && m_block->present();
}

bool VPNController::trafficBlocked() const
{
    return trafficBlockPresent() && m_status != TunnelState::connected;
}

void VPNController::liftTrafficBlock()
{
    qCInfo(lcVpn, "Lift the traffic block.");
    if (m_blockOutside)
        setBlockOutside(false);
    else
        liftBlock();
}

void VPNController::updateBlock()
{
    if (!m_block)
        return;
    const bool wanted = m_blockOutside && (m_wantUp || m_wantUpAfterSleep);
    if (wanted && !m_blockHeld)
        holdBlock();
    else if (!wanted && m_blockHeld)
        liftBlock();
}

QCoro::Task<> VPNController::holdBlock()
{
    const Lifetime::Guard alive = m_lifetime.guard();
    if (!m_block)
        co_return;
    m_blockHeld = true;
    m_blockLeftOver = false;
    Q_EMIT blockChanged();
    const TunnelCompletion held =
        co_await m_block->hold(m_config.server.trimmed(), m_allowLocalNetwork);
    if (!alive)
        co_return;
    if (held) {
        qCWarning(lcVpn, "The traffic block could not be set up: %s",
                  qUtf8Printable(held->message));
        setLastError(tr("Traffic outside the VPN could not be blocked: %1").arg(held->message));
    }
    Q_EMIT blockChanged();
    co_await followBlock();
}

QCoro::Task<> VPNController::liftBlock()
{
    const Lifetime::Guard alive = m_lifetime.guard();
    if (!m_block)
        co_return;
    m_blockHeld = false;
    const TunnelCompletion lifted = co_await m_block->lift();
    if (!alive)
        co_return;
    if (lifted) {
        qCWarning(lcVpn, "The traffic block could not be lifted: %s",
                  qUtf8Printable(lifted->message));
        setLastError(tr("The traffic block could not be lifted: %1").arg(lifted->message));
    }
    Q_EMIT blockChanged();
    co_await followBlock();
}

QString VPNController::dialAddress(const TunnelProfile& saved,
                                   const QList<QHostAddress>& servers) const
{
    const QString server = m_config.server.trimmed();
    if (!m_block || !m_blockOutside || !QHostAddress(server).isNull())
        return {};
    const bool same = saved.server.trimmed() == server;
    // Between a lift and the next hold, which resolves the name again, the address stays.
    if (same && (servers.isEmpty() || std::ranges::any_of(servers, [&](const QHostAddress& each) {
                     return each.toString() == saved.serverAddress;
                 })))
        return saved.serverAddress;
    return servers.isEmpty() ? QString() : servers.first().toString();
}

QCoro::Task<> VPNController::followBlock()
{
    const Lifetime::Guard alive = m_lifetime.guard();
    // A second hold waits for the write of the first: the tunnel starts once it is in.
    while (m_followingBlock) {
        co_await m_followWaiters;
        if (!alive)
            co_return;
    }
    // Our own last write, not NetworkManager's copy, which libnm may not have caught up with.
    if (!m_lastSaved)
        co_return;
    TunnelProfile profile = *m_lastSaved;
    const QString address =
        dialAddress(profile, m_block ? m_block->servers() : QList<QHostAddress>());
    if (address == profile.serverAddress)
        co_return;
    qCInfo(lcVpn, "The strongSwan plugin dials %s.",
           address.isEmpty() ? "the server's name" : qUtf8Printable(address));
    profile.serverAddress = address;
    m_followingBlock = true;
    const TunnelCompletion saved = co_await m_service.save(profile);
    if (!alive)
        co_return;
    if (!failed(saved)) {
        m_lastSaved = profile;
        if (m_applied && m_applied->profile.server == profile.server)
            m_applied->profile.serverAddress = address;
        failed(co_await m_service.load());
        if (!alive)
            co_return;
    }
    m_followingBlock = false;
    m_followWaiters.wake();
}

} // namespace kelvra
