#pragma once

// A VPN service double whose every step can be made to fail, for the cases the real
// NetworkManager cannot produce on demand. It records the calls it gets.

#include "lifetime.h"
#include "vpn_service.h"

#include <QStringList>
#include <QTimer>

#include <QCoroSignal>
#include <QCoroTimer>

#include <functional>

namespace kelvra {

class ScriptedVPNManager final : public VPNManager, public VPNConnection
{
public:
    // What the next calls end with: nothing for success, else the error's message. A list
    // gives one outcome per call, the last one repeating.
    QList<std::optional<QString>> loadOutcomes{std::nullopt};
    std::optional<QString> saveOutcome;
    std::optional<QString> startOutcome;
    // Runs while a load is suspended, before it ends.
    std::function<void()> duringLoad;
    // Calls by these names ("load", "save", "start") wait until release().
    QStringList held;

    // The calls in order: "load", "save", "start", "stop".
    QStringList calls;
    // The configuration as it was when saved.
    std::optional<VPNProtocolIKEv2> saved;

    VPNStatus currentStatus = VPNStatus::disconnected;
    // The identifier the system gives the saved configuration.
    QString identifier;

    void release() { m_held.wake(); }

    // The system's status moves: posts the notification.
    void moveTo(VPNStatus status)
    {
        currentStatus = status;
        Q_EMIT statusDidChange();
    }

    QCoro::Task<VPNCompletion> loadFromPreferences() override
    {
        const int index = m_loads++;
        calls << QStringLiteral("load");
        co_await suspend(QStringLiteral("load"));
        if (duringLoad)
            duringLoad();
        const std::optional<QString> outcome = loadOutcomes.value(index, loadOutcomes.last());
        co_return failure(outcome);
    }

    QCoro::Task<VPNCompletion> saveToPreferences() override
    {
        calls << QStringLiteral("save");
        saved = protocolConfiguration();
        co_await suspend(QStringLiteral("save"));
        co_return failure(saveOutcome);
    }

    VPNConnection& connection() override { return *this; }
    QString configurationIdentifier() const override { return identifier; }
    VPNStatus status() const override { return currentStatus; }

    QCoro::Task<VPNCompletion> startVPNTunnel() override
    {
        calls << QStringLiteral("start");
        co_await suspend(QStringLiteral("start"));
        co_return failure(startOutcome);
    }

    void stopVPNTunnel() override { calls << QStringLiteral("stop"); }

private:
    int m_loads = 0;
    Waiters m_held;

    // Every call really suspends, as the system's do.
    QCoro::Task<> suspend(QString call)
    {
        if (held.contains(call)) {
            co_await m_held;
            co_return;
        }
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(0);
        co_await timer;
    }

    static VPNCompletion failure(const std::optional<QString>& outcome)
    {
        if (!outcome)
            return std::nullopt;
        return VPNError{*outcome};
    }
};

} // namespace kelvra
