#pragma once

#include "glib_async.h"
#include "lifetime.h"
#include "nm_saved_connection.h"
#include "secret_store.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>

struct KelvraSecretAgent; // our NMSecretAgentOld subclass

namespace kelvra {

// NetworkManager's secret agent inside the application. NetworkManager asks it for the VPN
// password of our connection; it answers with what its password lookup finds for the reference
// the connection carries, and never asks the user. It answers only for the connection the
// application saved (the record it is given) as it saved it: requests for any other connection
// or setting get "no secrets", so that NetworkManager asks the next agent, and the refusal's
// reason goes to the application's log. So does our connection without a password, unless the
// application itself started that connect: then the agent says "user cancelled". For such a
// connect the keyring is read as the activation starts, beside it, and NetworkManager's request
// of that activation gets what that read found (or the password the application has just
// written): one read, for that connection and request only, forgotten once answered, when the
// connect ends or after a few seconds; every other request reads the keyring itself. Only
// NetworkManager, the current owner of its bus name, is heard: a call from any other peer
// (root may send to the agent's interface) is refused before libnm sees it, so that it can
// neither read the password nor withdraw NetworkManager's request.
class NMSecretAgent : public QObject
{
    Q_OBJECT

public:
    // The identifier the agent registers under.
    static constexpr const char* identifier = "com.orvantis.vpn";

    // The password of the saved connection uuid, whose reference the saved record holds;
    // nothing when there is none, or why it cannot be read. The agent owns the lookup and ends
    // it with itself.
    using PasswordLookup = std::function<QCoro::Task<SecretResult<std::optional<QString>>>(
        QString uuid, QByteArray reference)>;

    // Starts registering with NetworkManager (again whenever NetworkManager restarts); answers
    // for no connection until it is told the saved one.
    explicit NMSecretAgent(PasswordLookup lookup, QObject* parent = nullptr);
    ~NMSecretAgent() override;

    // The connection the agent answers for from now on.
    void setSavedConnection(NMSavedConnection saved);

    // Ends once the first registration attempt is over, successful or not, after a time-out,
    // or when the agent goes.
    QCoro::Task<> ready();
    // Registers again when NetworkManager does not know the agent (for example after another
    // agent of the same identifier held the name): nothing when it is registered, else why not.
    QCoro::Task<std::optional<QString>> ensureRegistered();

    // How many requests for the saved connection NetworkManager has made so far.
    int requestsForOurs() const { return m_requestsForOurs; }
    // The keyring's message when the last lookup for such a request failed, else nothing.
    const std::optional<QString>& keyringFailure() const { return m_keyringFailure; }

    // The application is starting a connect of the connection at this D-Bus path (none: it
    // gave up): when the password is missing or refused then, the agent says "user cancelled".
    // The keyring's read for it starts now, unless the keyring has just been given the password.
    void expectOwnConnect(QByteArray connectionPath);
    // The application has just written password into the keyring's item of connection uuid:
    // the next connect it starts answers with it instead of reading it back. An empty password
    // forgets such a value (the write failed).
    void keyringWritten(const QString& uuid, const QString& password);

    struct Request;
    struct CallerCheck;

private:
    friend struct AgentCallbacks;

    // Puts the caller check on the agent's bus connection, before libnm exports the agent there.
    void checkCallersOn(GDBusConnection* bus);

    QCoro::Task<> registerWithNetworkManager();
    struct EarlyRead;
    QCoro::Task<> answer(std::shared_ptr<Request> request, QString uuid, QByteArray reference,
                         std::shared_ptr<EarlyRead> early);
    QCoro::Task<> readEarly(std::shared_ptr<EarlyRead> early);
    // Forgets the early read, saying why, and the password just written.
    void dropEarly(const char* why);
    void forgetWritten();
    void getSecrets(std::shared_ptr<Request> request, unsigned flags);
    void cancel(const char* path, const char* setting);

    PasswordLookup m_lookup;
    NMSavedConnection m_saved;
    GOwned<KelvraSecretAgent> m_agent; // the GObject side
    GOwned<GDBusConnection> m_bus;     // the agent's, once libnm has it
    gulong m_busKnown = 0;
    guint m_callerFilter = 0;
    guint m_ownerWatch = 0;
    bool m_registrationTried = false;
    int m_requestsForOurs = 0;
    std::optional<QString> m_keyringFailure;
    Waiters m_registration;
    std::list<std::weak_ptr<Request>> m_pending;
    struct OwnConnect
    {
        QByteArray connectionPath;
        std::chrono::steady_clock::time_point until;
    };
    std::optional<OwnConnect> m_ownConnect;
    std::shared_ptr<EarlyRead> m_early;
    struct Written
    {
        QString uuid;
        QString password;
        std::chrono::steady_clock::time_point until;
    };
    std::optional<Written> m_written;
    quint64 m_writes = 0;
    // The person dismissed the keyring's prompt for the last request, of this connection.
    struct Dismissal
    {
        std::string connectionPath;
        QString message;
    };
    std::optional<Dismissal> m_dismissed;
    Lifetime m_lifetime;
};

} // namespace kelvra
