#pragma once

#include "secret_store.h"

#include <QObject>

#include <QCoroTask>

#include <list>
#include <memory>

typedef struct _GCancellable GCancellable;

namespace kelvra {

// NetworkManager's secret agent inside the application. NetworkManager asks it for the VPN
// password of our connection; it answers from the desktop keyring through the reference the
// connection carries, and never asks the user. Requests for any other connection or setting
// get "no secrets", so that NetworkManager asks the next agent.
class NMSecretAgent : public QObject
{
    Q_OBJECT

public:
    // The identifier the agent registers under.
    static constexpr const char* identifier = "com.orvantis.vpn";

    // Starts registering with NetworkManager (again whenever NetworkManager restarts).
    explicit NMSecretAgent(QObject* parent = nullptr);
    ~NMSecretAgent() override;

    // Ends once the first registration attempt is over, successful or not, or after a time-out.
    QCoro::Task<> ready();
    bool isRegistered() const;

    struct Request;

Q_SIGNALS:
    void initialized();

private:
    friend struct AgentCallbacks;

    void getSecrets(std::shared_ptr<Request> request, unsigned flags);
    void cancel(const char* path, const char* setting);

    SecretStore m_keyring;
    void* m_agent = nullptr; // the NMSecretAgentOld subclass
    GCancellable* m_cancellable;
    bool m_initialized = false;
    std::list<std::weak_ptr<Request>> m_pending;
};

} // namespace kelvra
