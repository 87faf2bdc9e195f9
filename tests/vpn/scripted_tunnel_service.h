#pragma once

// A tunnel service double whose every step can be made to fail, for the cases the real
// NetworkManager cannot produce on demand. It records the calls it gets.

#include "lifetime.h"
#include "tunnel_service.h"

#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QUuid>

#include <QCoroSignal>
#include <QCoroTimer>

#include <functional>

namespace kelvra {

class ScriptedTunnelService final : public TunnelService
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
    // The profile as the last save got it; the connection holds it from then on.
    std::optional<TunnelProfile> saved;

    TunnelState currentState = TunnelState::disconnected;
    // The UUID the system gives the saved connection.
    QString uuid;

    void release() { m_held.wake(); }

    // The system's state moves: posts the notification.
    void moveTo(TunnelState state)
    {
        currentState = state;
        Q_EMIT stateChanged();
    }

    // A reason in NetworkManager's own numbers (NMActiveConnectionStateReason).
    static TunnelReason reason(unsigned code)
    {
        return TunnelReason{TunnelReason::Cause::networkManager, code, std::nullopt, QString()};
    }
    // A reason whose sentence is exactly text.
    static TunnelReason saying(const QString& text)
    {
        return TunnelReason{TunnelReason::Cause::activationRefused, 0, std::nullopt, text};
    }

    QCoro::Task<TunnelCompletion> load() override
    {
        const int index = m_loads++;
        calls << QStringLiteral("load");
        const QPointer<ScriptedTunnelService> alive(this);
        co_await suspend(QStringLiteral("load"));
        if (!alive)
            co_return gone();
        if (duringLoad)
            duringLoad();
        const std::optional<QString> outcome = loadOutcomes.value(index, loadOutcomes.last());
        co_return failure(outcome);
    }

    QCoro::Task<TunnelCompletion> save(TunnelProfile profile) override
    {
        calls << QStringLiteral("save");
        saved = std::move(profile);
        const QPointer<ScriptedTunnelService> alive(this);
        co_await suspend(QStringLiteral("save"));
        if (!alive)
            co_return gone();
        co_return failure(saveOutcome);
    }

    QCoro::Task<TunnelCompletion> activate() override
    {
        calls << QStringLiteral("start");
        const QPointer<ScriptedTunnelService> alive(this);
        co_await suspend(QStringLiteral("start"));
        if (!alive)
            co_return gone();
        co_return failure(startOutcome);
    }

    void deactivate() override { calls << QStringLiteral("stop"); }

    TunnelState state() const override { return currentState; }
    std::optional<TunnelProfile> profile() const override { return saved; }
    QString connectionUuid() const override { return uuid; }
    // Until a save adds the connection, the UUID it gets.
    QString connectionUuidToBe() override
    {
        if (uuid.isEmpty() && toBe.isEmpty())
            toBe = QUuid::createUuid().toString(QUuid::WithoutBraces);
        return uuid.isEmpty() ? toBe : uuid;
    }
    QString toBe;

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

    // The service went while a call of it waited: the caller's owner is gone too, or will be.
    static TunnelCompletion gone() { return TunnelError{QStringLiteral("The service is gone.")}; }

    static TunnelCompletion failure(const std::optional<QString>& outcome)
    {
        if (!outcome)
            return std::nullopt;
        return TunnelError{*outcome};
    }
};

} // namespace kelvra
