#include "nm_secret_agent.h"

#include "libnm.h"
#include "nm_logging.h"
#include "nm_vpn_profile.h"

#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <utility>

// The GObject side of the agent: it hands every call to its owner.
struct KelvraSecretAgent
{
    NMSecretAgentOld parent;
    kelvra::NMSecretAgent* owner;
};

struct KelvraSecretAgentClass
{
    NMSecretAgentOldClass parent_class;
};

namespace {

KelvraSecretAgent* agentOf(NMSecretAgentOld* agent)
{
    return reinterpret_cast<KelvraSecretAgent*>(agent);
}

} // namespace

static void kelvra_secret_agent_class_init(KelvraSecretAgentClass* klass);
static void kelvra_secret_agent_init(KelvraSecretAgent* agent);
G_DEFINE_TYPE(KelvraSecretAgent, kelvra_secret_agent, NM_TYPE_SECRET_AGENT_OLD)

namespace kelvra {

struct NMSecretAgent::Request
{
    GOwned<NMSecretAgentOld> agent;
    GOwned<NMConnection> connection;
    std::string path;
    std::string setting;
    NMSecretAgentOldGetSecretsFunc callback;
    gpointer callbackData;
    bool cancelled = false;
    // The application itself started the connect this request is for.
    bool ownConnect = false;

    // Without the password. For a connect the application started, "user cancelled": then
    // NetworkManager asks no other agent (whose dialog would pop up over the application) and
    // the application says what went wrong. The same when the person dismissed the keyring's
    // prompt for it: otherwise NetworkManager asks again, allowing interaction, and the keyring
    // prompts once more. Else "no secrets", and the next agent is asked.
    void fail(const char* why, bool dismissed = false) const
    {
        const bool cancelled = ownConnect || dismissed;
        qCInfo(kelvra::lcVpnAgent, "Answered %s for connection %s: %s",
               cancelled ? "\"user cancelled\"" : "\"no secrets\"",
               nm_connection_get_uuid(connection.get()), why);
        GError* error = g_error_new_literal(NM_SECRET_AGENT_ERROR,
                                            cancelled ? NM_SECRET_AGENT_ERROR_USER_CANCELED
                                                      : NM_SECRET_AGENT_ERROR_NO_SECRETS,
                                            why);
        callback(agent.get(), connection.get(), nullptr, error, callbackData);
        g_error_free(error);
    }

    void answer(const QString& password) const
    {
        QByteArray text = password.toUtf8();
        GVariantBuilder secrets;
        g_variant_builder_init(&secrets, G_VARIANT_TYPE("a{ss}"));
        g_variant_builder_add(&secrets, "{ss}", "password", text.constData());
        std::fill(text.begin(), text.end(), '\0');
        GVariantBuilder setting;
        g_variant_builder_init(&setting, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&setting, "{sv}", "secrets", g_variant_builder_end(&secrets));
        GVariantBuilder all;
        g_variant_builder_init(&all, G_VARIANT_TYPE("a{sa{sv}}"));
        g_variant_builder_add(&all, "{s@a{sv}}", NM_SETTING_VPN_SETTING_NAME,
                              g_variant_builder_end(&setting));
        const GOwned<GVariant> reply(g_variant_ref_sink(g_variant_builder_end(&all)));
        qCInfo(kelvra::lcVpnAgent, "Gave the password to NetworkManager for connection %s.",
               nm_connection_get_uuid(connection.get()));
        callback(agent.get(), connection.get(), reply.get(), nullptr, callbackData);
    }
};

// The keyring's read of the password for a connect the application starts, made while the
// activation is on its way to NetworkManager; the one request of that activation answers with
// it. Whatever it holds is wiped once it is answered with or dropped.
struct NMSecretAgent::EarlyRead
{
    QString uuid;
    QByteArray reference;
    QByteArray connectionPath;
    std::chrono::steady_clock::time_point until;
    std::optional<SecretResult<std::optional<QString>>> result; // once the read is over
    Waiters done;
    bool taken = false;   // a request answers with it
    bool dropped = false; // none will

    void wipe()
    {
        if (result && *result && result->value())
            result->value()->fill(QChar(u'\0'));
    }
};

// Tells NetworkManager's calls to the agent from everybody else's. GDBus runs the filter on its
// own thread for every message, in the order the bus sent them, before anything is dispatched:
// a call the filter drops never reaches libnm. NetworkManager's unique name comes from the
// name's watch at first, and from the filter's own view of NameOwnerChanged once it has seen
// one: that is never older than a request that comes after it.
struct NMSecretAgent::CallerCheck
{
    std::mutex lock;
    std::string owner; // NetworkManager's unique name; empty while it has none
    bool ownerFromSignals = false;

    void ownerSeen(const char* name, bool fromSignal)
    {
        const std::lock_guard<std::mutex> locked(lock);
        if (!fromSignal && ownerFromSignals)
            return; // the filter knows better already
        ownerFromSignals = ownerFromSignals || fromSignal;
        const std::string seen = name ? name : "";
        if (owner != seen) {
            owner = seen;
            qCInfo(lcVpnAgent, "The agent answers only NetworkManager at %s from now on.",
                   owner.empty() ? "(none: not running)" : owner.c_str());
        }
    }

    // Nothing when the caller is NetworkManager, else NetworkManager's name, if it has one.
    std::optional<std::string> refuses(const char* sender)
    {
        const std::lock_guard<std::mutex> locked(lock);
        if (!owner.empty() && sender && owner == sender)
            return std::nullopt;
        return owner.empty() ? std::string("not running") : owner;
    }

    static GDBusMessage* filter(GDBusConnection* bus, GDBusMessage* message, gboolean incoming,
                                gpointer data)
    {
        CallerCheck& self = **static_cast<std::shared_ptr<CallerCheck>*>(data);
        if (!incoming)
            return message;
        const char* sender = g_dbus_message_get_sender(message);
        const GDBusMessageType type = g_dbus_message_get_message_type(message);
        if (type == G_DBUS_MESSAGE_TYPE_SIGNAL) {
            // Only the bus itself sends as org.freedesktop.DBus.
            GVariant* body = g_dbus_message_get_body(message);
            if (g_strcmp0(sender, "org.freedesktop.DBus") == 0 &&
                g_strcmp0(g_dbus_message_get_member(message), "NameOwnerChanged") == 0 && body &&
                g_variant_is_of_type(body, G_VARIANT_TYPE("(sss)"))) {
                const char* name = nullptr;
                const char* newOwner = nullptr;
                g_variant_get(body, "(&s&s&s)", &name, nullptr, &newOwner);
                if (g_strcmp0(name, NM_DBUS_SERVICE) == 0)
                    self.ownerSeen(newOwner, true);
            }
            return message;
        }
        // Calls to the agent's interface, or to none: D-Bus lets a call leave it out.
        const char* interface = g_dbus_message_get_interface(message);
        if (type != G_DBUS_MESSAGE_TYPE_METHOD_CALL ||
            g_strcmp0(g_dbus_message_get_path(message), NM_DBUS_PATH_SECRET_AGENT) != 0 ||
            (interface && g_strcmp0(interface, NM_DBUS_INTERFACE_SECRET_AGENT) != 0))
            return message;
        const std::optional<std::string> networkManager = self.refuses(sender);
        if (!networkManager)
            return message;
        qCWarning(lcVpnAgent, "Refused %s from %s: only NetworkManager (%s) may call the agent.",
                  g_dbus_message_get_member(message), sender ? sender : "a peer without a name",
                  networkManager->c_str());
        if (!(g_dbus_message_get_flags(message) & G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED)) {
            GDBusMessage* reply = g_dbus_message_new_method_error_literal(
                message, "org.freedesktop.NetworkManager.SecretAgent.PermissionDenied",
                "Only NetworkManager may call this secret agent.");
            g_dbus_connection_send_message(bus, reply, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr,
                                           nullptr);
            g_object_unref(reply);
        }
        g_object_unref(message);
        return nullptr;
    }

    static void appeared(GDBusConnection*, const char*, const char* owner, gpointer data)
    {
        (*static_cast<std::shared_ptr<CallerCheck>*>(data))->ownerSeen(owner, false);
    }

    static void vanished(GDBusConnection*, const char*, gpointer data)
    {
        (*static_cast<std::shared_ptr<CallerCheck>*>(data))->ownerSeen(nullptr, false);
    }

    // The filter and the watch each hold the check until GDBus lets go of them: a filter may
    // still run on GDBus's thread after its removal.
    static gpointer share(const std::shared_ptr<CallerCheck>& check)
    {
        return new std::shared_ptr<CallerCheck>(check);
    }
    static void release(gpointer data) { delete static_cast<std::shared_ptr<CallerCheck>*>(data); }
};

struct AgentCallbacks
{
    static NMSecretAgent* owner(NMSecretAgentOld* agent) { return agentOf(agent)->owner; }

    static void getSecrets(NMSecretAgentOld* agent, NMConnection* connection, const char* path,
                           const char* setting, const char**, NMSecretAgentGetSecretsFlags flags,
                           NMSecretAgentOldGetSecretsFunc callback, gpointer data)
    {
        auto request = std::make_shared<NMSecretAgent::Request>(NMSecretAgent::Request{
            GOwned<NMSecretAgentOld>(NM_SECRET_AGENT_OLD(g_object_ref(agent))),
            GOwned<NMConnection>(NM_CONNECTION(g_object_ref(connection))), path, setting, callback,
            data});
        if (NMSecretAgent* self = owner(agent))
            self->getSecrets(std::move(request), flags);
        else
            request->fail("Shutting down.");
    }

    static void cancel(NMSecretAgentOld* agent, const char* path, const char* setting)
    {
        if (NMSecretAgent* self = owner(agent))
            self->cancel(path, setting);
    }

    // Nothing of ours is kept by NetworkManager: saving and deleting have nothing to do.
    static void save(NMSecretAgentOld* agent, NMConnection* connection, const char*,
                     NMSecretAgentOldSaveSecretsFunc callback, gpointer data)
    {
        callback(agent, connection, nullptr, data);
    }

    static void remove(NMSecretAgentOld* agent, NMConnection* connection, const char*,
                       NMSecretAgentOldDeleteSecretsFunc callback, gpointer data)
    {
        callback(agent, connection, nullptr, data);
    }
};

} // namespace kelvra

static void kelvra_secret_agent_class_init(KelvraSecretAgentClass* klass)
{
    NMSecretAgentOldClass* agent = NM_SECRET_AGENT_OLD_CLASS(klass);
    agent->get_secrets = kelvra::AgentCallbacks::getSecrets;
    agent->cancel_get_secrets = kelvra::AgentCallbacks::cancel;
    agent->save_secrets = kelvra::AgentCallbacks::save;
    agent->delete_secrets = kelvra::AgentCallbacks::remove;
}

static void kelvra_secret_agent_init(KelvraSecretAgent* agent)
{
    agent->owner = nullptr;
}

namespace kelvra {

namespace {

// How long a tunnel start waits for the agent's first registration with NetworkManager.
constexpr std::chrono::seconds registrationPatience{5};
// How long after the application starts a connect NetworkManager's requests for that
// connection count as the application's: longer than NetworkManager waits for a VPN to come up.
constexpr std::chrono::seconds ownConnectWindow{90};
// How long the keyring's early read for a connect, or the password just written, waits for
// NetworkManager's request: it comes within milliseconds of the activation.
constexpr std::chrono::seconds earlyReadPatience{3};

} // namespace

NMSecretAgent::NMSecretAgent(PasswordLookup lookup, QObject* parent)
    : QObject(parent)
    , m_lookup(std::move(lookup))
    , m_agent(static_cast<KelvraSecretAgent*>(g_object_new(
          kelvra_secret_agent_get_type(), NM_SECRET_AGENT_OLD_IDENTIFIER, identifier,
          NM_SECRET_AGENT_OLD_AUTO_REGISTER, TRUE,
          // Without it NetworkManager turns interactive VPN secrets off for every
          // VPN on the machine while this agent is registered.
          NM_SECRET_AGENT_OLD_CAPABILITIES, NM_SECRET_AGENT_CAPABILITY_VPN_HINTS, nullptr)))
{
    m_agent->owner = this;
    // libnm sets the property as soon as it has the bus, before it exports the agent there.
    m_busKnown = g_signal_connect(
        m_agent.get(), "notify::" NM_SECRET_AGENT_OLD_DBUS_CONNECTION,
        G_CALLBACK(+[](GObject* agent, GParamSpec*, gpointer self) {
            static_cast<NMSecretAgent*>(self)->checkCallersOn(
                nm_secret_agent_old_get_dbus_connection(NM_SECRET_AGENT_OLD(agent)));
        }),
        this);
    registerWithNetworkManager();
}

NMSecretAgent::~NMSecretAgent()
{
    dropEarly("the agent ends");
    forgetWritten();
    // Unexports the agent at once and withdraws NetworkManager's pending requests (libnm
    // cancels each through cancel()); a request's reference keeps the GObject itself a while.
    nm_secret_agent_old_destroy(NM_SECRET_AGENT_OLD(m_agent.get()));
    m_agent->owner = nullptr;
    g_signal_handler_disconnect(m_agent.get(), m_busKnown);
    if (m_bus) {
        g_bus_unwatch_name(m_ownerWatch);
        g_dbus_connection_remove_filter(m_bus.get(), m_callerFilter);
    }
}

void NMSecretAgent::checkCallersOn(GDBusConnection* bus)
{
    if (!bus || m_bus)
        return;
    m_bus.reset(G_DBUS_CONNECTION(g_object_ref(bus)));
    const auto check = std::make_shared<CallerCheck>();
    m_callerFilter = g_dbus_connection_add_filter(bus, CallerCheck::filter,
                                                  CallerCheck::share(check), CallerCheck::release);
    // It also has the bus send the filter NameOwnerChanged for NetworkManager's name.
    m_ownerWatch = g_bus_watch_name_on_connection(
        bus, NM_DBUS_SERVICE, G_BUS_NAME_WATCHER_FLAGS_NONE, CallerCheck::appeared,
        CallerCheck::vanished, CallerCheck::share(check), CallerCheck::release);
}

QCoro::Task<> NMSecretAgent::registerWithNetworkManager()
{
    const Lifetime::Guard alive = m_lifetime.guard();
    const GOwned<GAsyncResult> done =
        co_await GAsyncCall([this](GAsyncReadyCallback ready, gpointer data) {
            g_async_initable_init_async(G_ASYNC_INITABLE(m_agent.get()), G_PRIORITY_DEFAULT,
                                        m_lifetime.cancellable(), ready, data);
        });
    if (!alive)
        co_return;
    // A failed attempt is retried by libnm whenever NetworkManager appears.
    GError* error = nullptr;
    if (g_async_initable_init_finish(G_ASYNC_INITABLE(m_agent.get()), done.get(), &error))
        qCInfo(lcVpnAgent, "Registered with NetworkManager as %s.", identifier);
    else
        qCWarning(lcVpnAgent,
                  "Not registered with NetworkManager yet (tried again when it appears): %s",
                  error->message);
    g_clear_error(&error);
    m_registrationTried = true;
    m_registration.wake();
}

QCoro::Task<> NMSecretAgent::ready()
{
    if (m_registrationTried)
        co_return;
    // Whichever comes first: the registration, the time-out, the agent's end.
    QTimer patience;
    patience.setSingleShot(true);
    QObject::connect(&patience, &QTimer::timeout, &patience, [this] { m_registration.wake(); });
    patience.start(registrationPatience);
    co_await m_registration;
}

QCoro::Task<std::optional<QString>> NMSecretAgent::ensureRegistered()
{
    const Lifetime::Guard alive = m_lifetime.guard();
    co_await ready();
    if (!alive)
        co_return tr("The VPN password service has stopped.");
    NMSecretAgentOld* agent = NM_SECRET_AGENT_OLD(m_agent.get());
    if (nm_secret_agent_old_get_registered(agent))
        co_return std::nullopt;
    // libnm (1.42) leaves a registration's cancellable connected after the call ended when it
    // raced with its own automatic one after a NetworkManager restart; cancelling it later, at
    // the agent's end, runs into the freed call. So the call has a cancellable of its own, tied
    // to the agent's only while it runs.
    const GOwned<GCancellable> call(g_cancellable_new());
    const gulong tie = g_cancellable_connect(
        m_lifetime.cancellable(), G_CALLBACK(+[](GCancellable*, gpointer target) {
            g_cancellable_cancel(static_cast<GCancellable*>(target));
        }),
        call.get(), nullptr);
    const GOwned<GAsyncResult> done =
        co_await GAsyncCall([&](GAsyncReadyCallback ready, gpointer data) {
            nm_secret_agent_old_register_async(agent, call.get(), ready, data);
        });
    if (!alive)
        co_return tr("The VPN password service has stopped.");
    g_cancellable_disconnect(m_lifetime.cancellable(), tie);
    GError* error = nullptr;
    if (nm_secret_agent_old_register_finish(agent, done.get(), &error)) {
        qCInfo(lcVpnAgent, "Registered with NetworkManager again.");
        co_return std::nullopt;
    }
    g_dbus_error_strip_remote_error(error);
    const QString detail = QString::fromUtf8(error->message);
    qCWarning(lcVpnAgent, "NetworkManager refused the registration (%s, code %d): %s",
              g_quark_to_string(error->domain), error->code, error->message);
    g_error_free(error);
    co_return tr("The application could not offer the VPN password to NetworkManager: %1")
        .arg(detail);
}

QCoro::Task<> NMSecretAgent::answer(std::shared_ptr<Request> request, QString uuid,
                                    QByteArray reference, std::shared_ptr<EarlyRead> early)
{
    const Lifetime::Guard alive = m_lifetime.guard();
    SecretResult<std::optional<QString>> password = std::optional<QString>();
    if (early) {
        if (!early->result)
            co_await early->done;
        if (!early->result)
            co_return;
        password = std::move(*early->result);
        early->result.reset();
    } else {
        password = co_await m_lookup(std::move(uuid), std::move(reference));
    }
    const auto wipe = qScopeGuard([&password] {
        if (password && password.value())
            password.value()->fill(QChar(u'\0'));
    });
    // Nobody to answer: the agent is gone or NetworkManager has withdrawn the request.
    if (!alive || request->cancelled)
        co_return;
    if (!password) {
        qCWarning(lcVpnAgent, "The keyring could not give the password: %s",
                  qUtf8Printable(password.error().message));
        m_keyringFailure = password.error().message;
        const bool dismissed = password.error().kind == SecretError::Kind::dismissed;
        if (dismissed)
            m_dismissed = Dismissal{request->path, password.error().message};
        request->fail(password.error().message.toUtf8().constData(), dismissed);
    } else if (!password.value()) {
        request->fail("The keyring holds no password for this VPN.");
    } else {
        request->answer(*password.value());
    }
}

QCoro::Task<> NMSecretAgent::readEarly(std::shared_ptr<EarlyRead> early)
{
    const Lifetime::Guard alive = m_lifetime.guard();
    early->result = co_await m_lookup(early->uuid, early->reference);
    // A request waiting for it goes on; it ends at once if the agent is gone.
    early->done.wake();
    if (early->dropped) {
        early->wipe();
        early->result.reset();
    } else if (alive && !early->taken) {
        qCInfo(lcVpnAgent, "The keyring's read for connection %s is ready for NetworkManager.",
               qUtf8Printable(early->uuid));
    }
}

void NMSecretAgent::forgetWritten()
{
    if (m_written) {
        m_written->password.fill(QChar(u'\0'));
        m_written.reset();
    }
}

void NMSecretAgent::dropEarly(const char* why)
{
    if (!m_early)
        return;
    qCInfo(lcVpnAgent, "Forgot the keyring's read for connection %s: %s.",
           qUtf8Printable(m_early->uuid), why);
    m_early->dropped = true;
    m_early->wipe();
    m_early->result.reset();
    m_early.reset();
}

void NMSecretAgent::setSavedConnection(NMSavedConnection saved)
{
    if (saved.uuid != m_saved.uuid || saved.passwordReference != m_saved.passwordReference)
        dropEarly("the saved connection changed");
    if (m_written && m_written->uuid != saved.uuid)
        forgetWritten();
    m_saved = std::move(saved);
}

void NMSecretAgent::keyringWritten(const QString& uuid, const QString& password)
{
    dropEarly("the keyring was written");
    forgetWritten();
    if (password.isEmpty())
        return;
    m_written = Written{uuid, password, std::chrono::steady_clock::now() + earlyReadPatience};
    QTimer::singleShot(earlyReadPatience, this, [this, write = ++m_writes] {
        if (write == m_writes)
            forgetWritten();
    });
}

void NMSecretAgent::expectOwnConnect(QByteArray connectionPath)
{
    if (connectionPath.isEmpty()) {
        m_ownConnect.reset();
        dropEarly("the connect ended");
        forgetWritten();
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    m_ownConnect = OwnConnect{connectionPath, now + ownConnectWindow};
    std::optional<Written> written = std::exchange(m_written, std::nullopt);
    dropEarly("another connect starts");
    if (!m_saved.passwordReference) {
        if (written)
            written->password.fill(QChar(u'\0'));
        return;
    }
    auto early = std::make_shared<EarlyRead>();
    early->uuid = m_saved.uuid;
    early->reference = m_saved.passwordReference->toUtf8();
    early->connectionPath = std::move(connectionPath);
    early->until = now + earlyReadPatience;
    m_early = early;
    if (written && written->uuid == m_saved.uuid && written->until > now) {
        // What the keyring holds now: the application has just written it.
        early->result = std::optional<QString>(std::move(written->password));
        qCInfo(lcVpnAgent, "The password just stored answers the coming request for %s.",
               qUtf8Printable(early->uuid));
    } else {
        if (written)
            written->password.fill(QChar(u'\0'));
        qCInfo(lcVpnAgent, "Reading the keyring for connection %s beside its activation.",
               qUtf8Printable(early->uuid));
        readEarly(early);
    }
    QTimer::singleShot(earlyReadPatience, this, [this, weak = std::weak_ptr(early)] {
        if (const auto unused = weak.lock(); unused && unused == m_early)
            dropEarly("NetworkManager did not ask in time");
    });
}

void NMSecretAgent::getSecrets(std::shared_ptr<Request> request, unsigned flags)
{
    m_pending.remove_if([](const std::weak_ptr<Request>& pending) { return pending.expired(); });
    NMConnection* connection = request->connection.get();
    qCInfo(lcVpnAgent,
           "NetworkManager asks for the secrets of setting %s of connection %s "
           "(flags 0x%x).",
           request->setting.c_str(), nm_connection_get_uuid(connection), flags);
    if (request->setting != NM_SETTING_VPN_SETTING_NAME || !NMVPNProfile::isOurs(connection)) {
        request->fail("Not a Kelvra VPN connection.");
        return;
    }
    // A copy of our connection, or ours changed behind our back, carries the marker and the
    // reference too: the password would go to a server the user never chose.
    if (const std::optional<QString> refusal = m_saved.refusalFor(connection)) {
        qCWarning(lcVpnAgent, "Refused connection %s: %s", nm_connection_get_uuid(connection),
                  qUtf8Printable(*refusal));
        request->fail("Not the saved Kelvra VPN connection.");
        return;
    }
    ++m_requestsForOurs;
    m_keyringFailure.reset();
    if (m_ownConnect && m_ownConnect->until < std::chrono::steady_clock::now())
        m_ownConnect.reset();
    request->ownConnect = m_ownConnect && m_ownConnect->connectionPath == request->path.c_str();
    // NetworkManager asks once more, allowing interaction, when no agent had the password
    // without: after the person dismissed the keyring's prompt for this connection, that round
    // gets the same answer without a second prompt. The next activation asks anew.
    if (const std::optional<Dismissal> dismissed = std::exchange(m_dismissed, std::nullopt);
        dismissed && dismissed->connectionPath == request->path &&
        (flags & NM_SECRET_AGENT_GET_SECRETS_FLAG_ALLOW_INTERACTION)) {
        m_keyringFailure = dismissed->message;
        request->fail(dismissed->message.toUtf8().constData(), true);
        return;
    }
    // A new password is what NetworkManager wants after the stored one failed; there is none
    // without asking the user, which this agent never does.
    if (flags & NM_SECRET_AGENT_GET_SECRETS_FLAG_REQUEST_NEW) {
        dropEarly("the password was not accepted");
        forgetWritten();
        request->fail("The stored password was not accepted.");
        return;
    }
    // The connection and reference the application saved: the ones in the request could point
    // anywhere.
    if (!m_saved.passwordReference) {
        dropEarly("no password is saved");
        forgetWritten();
        request->fail("The keyring holds no password for this VPN.");
        return;
    }
    QByteArray reference = m_saved.passwordReference->toUtf8();
    // The early read answers the first request of the activation it was made for, and no other.
    std::shared_ptr<EarlyRead> early;
    if (m_early && request->ownConnect && m_early->connectionPath == request->path.c_str() &&
        m_early->uuid == m_saved.uuid && m_early->reference == reference &&
        m_early->until > std::chrono::steady_clock::now()) {
        early = std::exchange(m_early, nullptr);
        early->taken = true;
        qCInfo(lcVpnAgent, "Answering from the keyring's read made as the connect began.");
    } else if (m_early) {
        dropEarly("the request is not the one it was made for");
    }
    m_pending.push_back(request);
    // The task finishes by itself; NetworkManager waits for its answer.
    answer(std::move(request), m_saved.uuid, std::move(reference), std::move(early));
}

void NMSecretAgent::cancel(const char* path, const char* setting)
{
    for (const auto& pending : m_pending) {
        const auto request = pending.lock();
        if (request && request->path == path && request->setting == setting) {
            qCInfo(lcVpnAgent, "NetworkManager withdrew its request for %s of %s.", setting, path);
            request->cancelled = true;
        }
    }
}

} // namespace kelvra
