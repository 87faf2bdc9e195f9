#include "secret_store.h"

#include "glib_async.h"
#include "keyring_logging.h"

#include <QCoreApplication>
#include <QTimer>
#include <QUuid>

#include <functional>
#include <iterator>
#include <memory>
#include <optional>

// For the session's object path, which closing it needs.
#define SECRET_API_SUBJECT_TO_CHANGE 1
#include <libsecret/secret.h>

// A service proxy that tells its call when the provider shows a prompt and when the prompt
// ends, so that the call's deadline waits for the person.
struct KelvraPromptedService
{
    SecretService parent;
};

struct KelvraPromptedServiceClass
{
    SecretServiceClass parent;
};

G_DEFINE_TYPE(KelvraPromptedService, kelvra_prompted_service, SECRET_TYPE_SERVICE)

namespace kelvra {

namespace {

// The schema of our own items, which match by their attributes alone.
constexpr const char* ownSchema = "com.orvantis.vpn.Password";

// The key under which a call's cancellable knows its call: libsecret hands the cancellable on to
// the prompts it shows for that call.
constexpr const char* callKey = "kelvra-call";

// The texts of this file, under the one context that lupdate also records for them.
struct Texts
{
    Q_DECLARE_TR_FUNCTIONS(kelvra::SecretStore)
};

struct Unref : GDeleter
{
    using GDeleter::operator();
    void operator()(SecretValue* value) const { secret_value_unref(value); }
    void operator()(GList* items) const { g_list_free_full(items, g_object_unref); }
};

template <typename T>
using Owned = GOwned<T, Unref>;

// One call to the provider: its cancellable, cancelled when the provider does not answer in
// time (never while it shows a prompt) or when the store goes, and what happened on the way.
class Call
{
public:
    Call(std::chrono::milliseconds timeout, GCancellable* store, std::function<void(int)> prompts)
        : m_cancellable(g_cancellable_new())
        , m_store(G_CANCELLABLE(g_object_ref(store)))
        , m_prompts(std::move(prompts))
    {
        m_link = g_cancellable_connect(store, G_CALLBACK(cancel), g_object_ref(m_cancellable.get()),
                                       g_object_unref);
        g_object_set_data(G_OBJECT(m_cancellable.get()), callKey, this);
        m_timer.setSingleShot(true);
        m_timer.setInterval(timeout);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            qCWarning(lcKeyring, "The keyring did not answer within %lld ms; the call ends.",
                      static_cast<long long>(m_timer.interval()));
            m_expired = true;
            g_cancellable_cancel(m_cancellable.get());
        });
        m_timer.start();
    }
    ~Call()
    {
        g_object_set_data(G_OBJECT(m_cancellable.get()), callKey, nullptr);
        if (m_promptOpen)
            m_prompts(-1);
        g_cancellable_disconnect(m_store.get(), m_link);
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    GCancellable* cancellable() const { return m_cancellable.get(); }

    void promptShown()
    {
        qCInfo(lcKeyring, "The keyring asks the person to unlock it or to allow access.");
        m_timer.stop(); // a person is being asked: no deadline for that
        m_prompted = true;
        if (!m_promptOpen)
            m_prompts(+1);
        m_promptOpen = true;
    }
    void promptEnded()
    {
        if (m_promptOpen)
            m_prompts(-1);
        m_promptOpen = false;
        m_timer.start();
    }

    // The keyring stayed locked: after a prompt, because the person dismissed it.
    SecretError locked() const
    {
        qCWarning(lcKeyring, "The keyring stayed locked%s.",
                  m_prompted ? ": its prompt was dismissed" : "");
        if (m_prompted)
            return {SecretError::Kind::dismissed,
                    Texts::tr("The desktop keyring was not unlocked: its request was dismissed.")};
        return {SecretError::Kind::locked,
                Texts::tr("The desktop keyring is locked. Unlock it and try again.")};
    }

    // What went wrong, told in words; frees the error.
    SecretError failure(GError* error)
    {
        const Owned<GError> owned(error);
        if (error)
            qCWarning(lcKeyring, "The keyring call failed (%s, code %d): %s",
                      g_quark_to_string(error->domain), error->code, error->message);
        m_sessionFault =
            !m_expired && !g_cancellable_is_cancelled(m_cancellable.get()) && sessionGone(error);
        if (m_expired)
            return {SecretError::Kind::timedOut,
                    Texts::tr("The desktop keyring did not answer in time.")};
        if (g_cancellable_is_cancelled(m_store.get()))
            return {SecretError::Kind::cancelled, Texts::tr("The keyring request was cancelled.")};
        if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED))
            return locked();
        return {SecretError::Kind::failed, Texts::tr("The desktop keyring reported a problem: %1")
                                               .arg(QString::fromUtf8(error->message))};
    }

    // A secret did not cross the session: the provider could not decrypt what we sent (it
    // reports a problem) or we could not decrypt what it sent (error is null). Worth another
    // try in a new session, unless the call ended or the keyring is locked.
    SecretError transferFailure(GError* error)
    {
        m_transferFailed = !m_expired && !g_cancellable_is_cancelled(m_cancellable.get()) &&
                           !g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED);
        qCWarning(lcKeyring, "A secret did not cross the keyring session (%s).",
                  error ? "the keyring could not decrypt ours"
                        : "we could not decrypt the keyring's");
        if (error)
            return failure(error);
        return {SecretError::Kind::failed,
                Texts::tr("The desktop keyring did not hand over the password.")};
    }
    // Whether the last failure was one in transfer.
    bool retryPending() const { return m_transferFailed; }
    // Starts another try in a new session; whether the last one failed in transfer.
    bool retryTransfer() { return std::exchange(m_transferFailed, false); }
    // Starts another try in a new session; whether the last failure said the session is gone:
    // the provider restarted, or forgot it.
    bool retrySession() { return std::exchange(m_sessionFault, false); }

private:
    // The errors of a session, or a provider, that is no longer there.
    static bool sessionGone(const GError* error)
    {
        if (!error)
            return false;
        if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
            g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
            g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT) ||
            g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
            g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY) ||
            g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CLOSED))
            return true;
        const std::unique_ptr<gchar, decltype(&g_free)> remote(g_dbus_error_get_remote_error(error),
                                                               g_free);
        return remote && g_str_equal(remote.get(), "org.freedesktop.Secret.Error.NoSession");
    }

    static void cancel(GCancellable*, gpointer call) { g_cancellable_cancel(G_CANCELLABLE(call)); }

    Owned<GCancellable> m_cancellable;
    Owned<GCancellable> m_store;
    std::function<void(int)> m_prompts;
    gulong m_link = 0;
    QTimer m_timer;
    bool m_expired = false;
    bool m_prompted = false;
    bool m_promptOpen = false;
    bool m_transferFailed = false;
    bool m_sessionFault = false;
};

Call* callOf(GCancellable* cancellable)
{
    return cancellable ? static_cast<Call*>(g_object_get_data(G_OBJECT(cancellable), callKey))
                       : nullptr;
}

// The attributes that address items, as the schema and the table libsecret takes.
class Match
{
public:
    enum class Name { ignored, matched };

    Match(QByteArray schema, Name name, QList<std::pair<QByteArray, QByteArray>> attributes)
        : m_name(std::move(schema))
        , m_attributes(std::move(attributes))
        , m_table(g_hash_table_new(g_str_hash, g_str_equal))
    {
        Q_ASSERT(m_attributes.size() < qsizetype(std::size(m_schema.attributes)));
        m_schema.name = m_name.constData();
        m_schema.flags = name == Name::matched ? SECRET_SCHEMA_NONE : SECRET_SCHEMA_DONT_MATCH_NAME;
        for (qsizetype i = 0; i < m_attributes.size(); ++i) {
            const auto& [key, value] = m_attributes[i];
            m_schema.attributes[i] = {key.constData(), SECRET_SCHEMA_ATTRIBUTE_STRING};
            // The table borrows the texts, which live as long as it does.
            g_hash_table_insert(m_table.get(), gpointer(key.constData()),
                                gpointer(value.constData()));
        }
    }
    // Ours: by service and account, and by our identifier unless it is empty.
    Match(const QString& service, const QString& account, const QString& item)
        : Match(QByteArray(ownSchema), Name::ignored, ownAttributes(service, account, item))
    {}
    explicit Match(const ForeignSecret& item)
        : Match(item.schema, Name::matched, item.attributes)
    {}
    Match(const Match&) = delete;
    Match& operator=(const Match&) = delete;

    const SecretSchema* schema() const { return &m_schema; }
    GHashTable* table() const { return m_table.get(); }

private:
    static QList<std::pair<QByteArray, QByteArray>>
    ownAttributes(const QString& service, const QString& account, const QString& item)
    {
        QList<std::pair<QByteArray, QByteArray>> attributes{{"service", service.toUtf8()},
                                                            {"account", account.toUtf8()}};
        if (!item.isEmpty())
            attributes.append({"item", item.toUtf8()});
        return attributes;
    }

    QByteArray m_name;
    QList<std::pair<QByteArray, QByteArray>> m_attributes;
    SecretSchema m_schema{};
    Owned<GHashTable> m_table;
};

// One session with the provider for the whole process, opened on the first call and kept: a
// new session costs a key exchange each time (several times what a read through a kept one
// costs) and, unclosed, the provider's memory. It is closed and opened anew when the provider
// leaves the bus or restarts, when it forgets the session and when a secret did not cross it,
// and closed when the application ends.
class KeptSession
{
public:
    static KeptSession& instance()
    {
        static KeptSession kept;
        return kept;
    }

    // The session, opened when there is none.
    QCoro::Task<Result<Owned<SecretService>, SecretError>> service(Call& call)
    {
        while (m_opening) {
            co_await m_opened;
            if (g_cancellable_is_cancelled(call.cancellable()))
                co_return call.failure(g_error_new_literal(
                    G_IO_ERROR, G_IO_ERROR_CANCELLED,
                    Texts::tr("The keyring request was cancelled.").toUtf8().constData()));
        }
        if (m_service)
            co_return Owned<SecretService>(SECRET_SERVICE(g_object_ref(m_service.get())));
        m_opening = true;
        auto opened = co_await open(call);
        m_opening = false;
        m_opened.wake();
        if (!opened)
            co_return opened.error();
        keep(SECRET_SERVICE(g_object_ref(opened.value().get())));
        co_return std::move(opened.value());
    }

    // Closes service when it is the kept session; the next call opens a new one.
    void drop(SecretService* service, const char* why)
    {
        if (!m_service || m_service.get() != service)
            return;
        qCInfo(lcKeyring, "Closing the keyring session: %s.", why);
        close();
    }

private:
    KeptSession()
    {
        qAddPostRoutine([] { instance().close(); });
    }

    void keep(SecretService* service)
    {
        m_service.reset(service);
        ++m_opens;
        m_ownerWatch =
            g_signal_connect(service, "notify::g-name-owner", G_CALLBACK(ownerChanged), this);
        qCInfo(lcKeyring, "Opened a keyring session (%d in this run).", m_opens);
    }

    static void ownerChanged(GObject* service, GParamSpec*, gpointer self)
    {
        static_cast<KeptSession*>(self)->drop(SECRET_SERVICE(service),
                                              "the keyring left the session bus or restarted");
    }

    // Tells the provider the session ends (without waiting for its answer) and forgets it.
    void close()
    {
        if (!m_service)
            return;
        Owned<SecretService> service = std::move(m_service);
        g_signal_handler_disconnect(service.get(), m_ownerWatch);
        const gchar* session = secret_service_get_session_dbus_path(service.get());
        g_autofree gchar* owner = g_dbus_proxy_get_name_owner(G_DBUS_PROXY(service.get()));
        GDBusConnection* bus = g_dbus_proxy_get_connection(G_DBUS_PROXY(service.get()));
        if (session && owner && bus) {
            g_dbus_connection_call(bus, owner, session, "org.freedesktop.Secret.Session", "Close",
                                   nullptr, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr,
                                   nullptr, nullptr);
            g_dbus_connection_flush_sync(bus, nullptr, nullptr);
        }
        // Let go of the proxy once the signal that may have brought us here is over: libsecret
        // handles that signal on it too.
        g_idle_add_full(
            G_PRIORITY_DEFAULT, [](gpointer) { return G_SOURCE_REMOVE; }, service.release(),
            g_object_unref);
    }

    // A new session: libsecret's shared one goes stale when the provider restarts.
    static QCoro::Task<Result<Owned<SecretService>, SecretError>> open(Call& call)
    {
        // A second try when the provider refuses the session itself: KWallet now and then
        // fails to agree on the session's keys ("Client public key size is invalid").
        for (int attempt = 1;; ++attempt) {
            GOwned<GAsyncResult> opened = co_await GAsyncCall([&](GAsyncReadyCallback ready,
                                                                  gpointer data) {
                secret_service_open(kelvra_prompted_service_get_type(), nullptr,
                                    SECRET_SERVICE_OPEN_SESSION, call.cancellable(), ready, data);
            });
            GError* error = nullptr;
            Owned<SecretService> service(secret_service_open_finish(opened.get(), &error));
            if (service)
                co_return std::move(service);
            if (attempt == 2 ||
                g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                g_cancellable_is_cancelled(call.cancellable())) {
                SecretError failed = call.failure(error);
                call.retrySession(); // no session to close
                co_return failed;
            }
            qCInfo(lcKeyring, "The keyring refused the session (%s); trying once more.",
                   error->message);
            g_error_free(error);
        }
    }

    Owned<SecretService> m_service;
    gulong m_ownerWatch = 0;
    int m_opens = 0;
    bool m_opening = false;
    Waiters m_opened;
};

// Runs step in the kept session, and again in a new session when a secret did not cross it
// (KWallet now and then agrees on session keys that differ from libsecret's, about one session
// in 256: each side then fails to decrypt what the other sends) or when the session turned out
// to be gone.
template <typename T, typename Step>
QCoro::Task<Result<T, SecretError>> inSession(Call& call, Step step)
{
    constexpr int sessions = 3;
    bool reopened = false;
    for (int attempt = 1;; ++attempt) {
        auto session = co_await KeptSession::instance().service(call);
        if (!session)
            co_return session.error();
        Result<T, SecretError> result = co_await step(session.value().get());
        const bool gone = call.retrySession();
        if (call.retryTransfer()) {
            KeptSession::instance().drop(session.value().get(), "a secret did not cross it");
            if (attempt == sessions)
                co_return result;
            qCInfo(lcKeyring, "Trying again in a new session (%d of %d).", attempt + 1, sessions);
        } else if (gone && !reopened) {
            reopened = true;
            KeptSession::instance().drop(session.value().get(), "the keyring no longer knows it");
            qCInfo(lcKeyring, "Trying again in a new session.");
        } else {
            co_return result;
        }
    }
}

// Asks the provider to unlock its default collection when it is locked, which may prompt the
// person. Some providers (KeePassXC) would otherwise hold a search of a locked database until
// someone unlocks it in a window of their own, which no deadline can tell from a hang.
QCoro::Task<Result<Done, SecretError>> unlockDefault(SecretService* service, Call& call)
{
    GOwned<GAsyncResult> read = co_await GAsyncCall([&](GAsyncReadyCallback ready, gpointer data) {
        secret_collection_for_alias(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE,
                                    call.cancellable(), ready, data);
    });
    GError* error = nullptr;
    const Owned<SecretCollection> collection(
        secret_collection_for_alias_finish(read.get(), &error));
    if (error)
        co_return call.failure(error);
    if (!collection || !secret_collection_get_locked(collection.get()))
        co_return Done(); // none yet: storing makes one, perhaps with a prompt of its own

    GList objects{collection.get(), nullptr, nullptr};
    GOwned<GAsyncResult> done = co_await GAsyncCall([&](GAsyncReadyCallback ready, gpointer data) {
        secret_service_unlock(service, &objects, call.cancellable(), ready, data);
    });
    if (secret_service_unlock_finish(service, done.get(), nullptr, &error) == 0) {
        if (error)
            co_return call.failure(error);
        co_return call.locked();
    }
    co_return Done();
}

// The items that match, unlocked: the provider is asked to unlock what is locked, which may
// prompt the person; an item that stays locked makes the search fail, and so does a secret
// asked for that did not arrive.
QCoro::Task<Result<Owned<GList>, SecretError>>
search(SecretService* service, Call& call, const Match& match, SecretStore::Secrets secrets)
{
    const auto unlocked = co_await unlockDefault(service, call);
    if (!unlocked)
        co_return unlocked.error();
    const int flags = SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK |
                      (secrets == SecretStore::Secrets::load ? SECRET_SEARCH_LOAD_SECRETS : 0);
    GOwned<GAsyncResult> done = co_await GAsyncCall([&](GAsyncReadyCallback ready, gpointer data) {
        secret_service_search(service, match.schema(), match.table(), SecretSearchFlags(flags),
                              call.cancellable(), ready, data);
    });
    GError* error = nullptr;
    Owned<GList> items(secret_service_search_finish(service, done.get(), &error));
    if (error) {
        if (secrets == SecretStore::Secrets::load)
            co_return call.transferFailure(error);
        co_return call.failure(error);
    }
    for (GList* it = items.get(); it != nullptr; it = it->next) {
        SecretItem* item = SECRET_ITEM(it->data);
        if (secret_item_get_locked(item))
            co_return call.locked();
        // libsecret drops a secret it cannot decrypt: an item without one has lost it on the
        // way, which is not an empty password.
        if (secrets == SecretStore::Secrets::load) {
            if (const Owned<SecretValue> value{secret_item_get_secret(item)}; !value)
                co_return call.transferFailure(nullptr);
        }
    }
    co_return std::move(items);
}

QString attribute(GHashTable* attributes, const char* name)
{
    return QString::fromUtf8(static_cast<const char*>(g_hash_table_lookup(attributes, name)));
}

StoredSecret described(SecretItem* item)
{
    const Owned<GHashTable> found(secret_item_get_attributes(item));
    StoredSecret described{QString::fromUtf8(g_dbus_proxy_get_object_path(G_DBUS_PROXY(item))),
                           attribute(found.get(), "service"), attribute(found.get(), "account"),
                           attribute(found.get(), "item"), QByteArray()};
    if (const Owned<SecretValue> value{secret_item_get_secret(item)}) {
        gsize size = 0;
        const gchar* bytes = secret_value_get(value.get(), &size);
        described.secret = QByteArray(bytes, qsizetype(size));
    }
    return described;
}

// Deletes the items that match; none is not an error.
QCoro::Task<Result<Done, SecretError>> clear(SecretService* service, Call& call, const Match& match)
{
    GOwned<GAsyncResult> done = co_await GAsyncCall([&](GAsyncReadyCallback ready, gpointer data) {
        secret_service_clear(service, match.schema(), match.table(), call.cancellable(), ready,
                             data);
    });
    GError* error = nullptr;
    secret_service_clear_finish(service, done.get(), &error);
    if (error)
        co_return call.failure(error);
    co_return Done();
}

// Puts secret in the first item that matches and deletes the other ones; with none, adds a new
// item with the attributes of created to the default collection. Gives the item changed in
// place, or nothing for a new one.
QCoro::Task<Result<std::optional<StoredSecret>, SecretError>>
store(SecretService* service, Call& call, const Match& match, const Match& created,
      const QString& label, const QByteArray& secret)
{
    const auto found = co_await search(service, call, match, SecretStore::Secrets::skip);
    if (!found)
        co_return found.error();
    const Owned<SecretValue> value(
        secret_value_new(secret.constData(), secret.size(), "text/plain"));

    if (GList* first = found.value().get()) {
        // In place: the item keeps its address and identifier, and no copy of the old secret
        // is left behind in a deleted item.
        SecretItem* item = SECRET_ITEM(first->data);
        GOwned<GAsyncResult> done =
            co_await GAsyncCall([&](GAsyncReadyCallback ready, gpointer data) {
                secret_item_set_secret(item, value.get(), call.cancellable(), ready, data);
            });
        GError* error = nullptr;
        if (!secret_item_set_secret_finish(item, done.get(), &error))
            co_return call.transferFailure(error);
        // Items that an older version added beside it hold older passwords. The new one is
        // stored whatever becomes of them, so a failure here is not the call's.
        for (GList* other = first->next; other != nullptr; other = other->next) {
            SecretItem* extra = SECRET_ITEM(other->data);
            GOwned<GAsyncResult> deleted =
                co_await GAsyncCall([&](GAsyncReadyCallback ready, gpointer data) {
                    secret_item_delete(extra, call.cancellable(), ready, data);
                });
            secret_item_delete_finish(extra, deleted.get(), nullptr);
            if (g_cancellable_is_cancelled(call.cancellable()))
                break;
        }
        co_return std::optional<StoredSecret>(described(item));
    }

    const QByteArray labelText = label.toUtf8();
    GOwned<GAsyncResult> done = co_await GAsyncCall([&](GAsyncReadyCallback ready, gpointer data) {
        secret_service_store(service, created.schema(), created.table(), SECRET_COLLECTION_DEFAULT,
                             labelText.constData(), value.get(), call.cancellable(), ready, data);
    });
    GError* error = nullptr;
    if (!secret_service_store_finish(service, done.get(), &error)) {
        SecretError failed = call.transferFailure(error);
        // KWallet adds the item before it finds it cannot decrypt the secret, and would later
        // give the empty item out as an empty password: it goes at once.
        if (call.retryPending())
            co_await clear(service, call, created);
        co_return failed;
    }
    co_return std::optional<StoredSecret>();
}

} // namespace

SecretStore::SecretStore(std::chrono::milliseconds timeout, QObject* parent)
    : QObject(parent)
    , m_timeout(timeout)
{}

void SecretStore::promptsChanged(int delta) const
{
    const bool was = waiting();
    m_prompts += delta;
    if (was != waiting())
        Q_EMIT const_cast<SecretStore*>(this)->waitingChanged();
}

std::function<void(int)> SecretStore::promptCounter() const
{
    return [this, alive = guard()](int delta) {
        if (alive)
            promptsChanged(delta);
    };
}

QCoro::Task<SecretResult<Done>> SecretStore::remove(QString service, QString account,
                                                    QString item) const
{
    Call call(m_timeout, m_lifetime.cancellable(), promptCounter());
    const Match match(service, account, item);
    co_return co_await inSession<Done>(
        call, [&](SecretService* provider) { return clear(provider, call, match); });
}

QCoro::Task<SecretResult<StoredSecret>> SecretStore::save(QString service, QString account,
                                                          QString label, QByteArray secret) const
{
    Call call(m_timeout, m_lifetime.cancellable(), promptCounter());
    const QString identifier = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const Match match(service, account, QString());
    const Match created(service, account, identifier);
    auto stored =
        co_await inSession<std::optional<StoredSecret>>(call, [&](SecretService* provider) {
            return store(provider, call, match, created, label, secret);
        });
    if (!stored)
        co_return stored.error();
    StoredSecret result =
        stored.value().value_or(StoredSecret{QString(), service, account, identifier, {}});
    result.secret = secret;
    co_return result;
}

namespace {

QCoro::Task<SecretResult<QList<StoredSecret>>> findMatching(Call& call, const Match& match,
                                                            SecretStore::Secrets secrets)
{
    const auto found = co_await inSession<Owned<GList>>(
        call, [&](SecretService* provider) { return search(provider, call, match, secrets); });
    if (!found)
        co_return found.error();
    QList<StoredSecret> items;
    for (GList* it = found.value().get(); it != nullptr; it = it->next)
        items << described(SECRET_ITEM(it->data));
    co_return items;
}

} // namespace

QCoro::Task<SecretResult<QList<StoredSecret>>>
SecretStore::find(QString service, QString account, QString item, Secrets secrets) const
{
    Call call(m_timeout, m_lifetime.cancellable(), promptCounter());
    const Match match(service, account, item);
    co_return co_await findMatching(call, match, secrets);
}

QCoro::Task<SecretResult<QList<StoredSecret>>> SecretStore::findForeign(ForeignSecret item,
                                                                        Secrets secrets) const
{
    Call call(m_timeout, m_lifetime.cancellable(), promptCounter());
    const Match match(item);
    co_return co_await findMatching(call, match, secrets);
}

QCoro::Task<SecretResult<Done>> SecretStore::saveForeign(ForeignSecret item, QString label,
                                                         QByteArray secret) const
{
    Call call(m_timeout, m_lifetime.cancellable(), promptCounter());
    const Match match(item);
    const auto stored =
        co_await inSession<std::optional<StoredSecret>>(call, [&](SecretService* provider) {
            return store(provider, call, match, match, label, secret);
        });
    if (!stored)
        co_return stored.error();
    co_return Done();
}

QCoro::Task<SecretResult<Done>> SecretStore::removeForeign(ForeignSecret item) const
{
    Call call(m_timeout, m_lifetime.cancellable(), promptCounter());
    const Match match(item);
    co_return co_await inSession<Done>(
        call, [&](SecretService* provider) { return clear(provider, call, match); });
}

} // namespace kelvra

namespace {

// A prompt run to its end. libsecret's own version never completes when the prompt ends with
// no result and no error (the provider left the bus while it asked, or dismissed it without a
// result): it hands a null error to g_task_return_error, which GLib refuses, and the call above
// waits forever. Here every end completes the call, and a provider that left says so.
struct PromptRun
{
    GTask* task; // owned

    static void performed(GObject* source, GAsyncResult* result, gpointer self)
    {
        auto* run = static_cast<PromptRun*>(self);
        GCancellable* cancellable = g_task_get_cancellable(run->task);
        if (kelvra::Call* call = kelvra::callOf(cancellable))
            call->promptEnded();
        GError* error = nullptr;
        GVariant* value = secret_prompt_perform_finish(SECRET_PROMPT(source), result, &error);
        g_autofree gchar* owner = g_dbus_proxy_get_name_owner(G_DBUS_PROXY(source));
        if (value) {
            g_task_return_pointer(run->task, value, GDestroyNotify(g_variant_unref));
        } else if (error) {
            g_task_return_error(run->task, error);
        } else if (!owner) {
            qCWarning(kelvra::lcKeyring,
                      "The keyring left the session bus while it asked the person.");
            g_task_return_new_error(
                run->task, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER, "%s",
                kelvra::Texts::tr("The desktop keyring went away while it asked.")
                    .toUtf8()
                    .constData());
        } else {
            g_task_return_pointer(run->task, nullptr, nullptr); // dismissed
        }
        g_object_unref(run->task);
        delete run;
    }
};

void promptAsync(SecretService* service, SecretPrompt* prompt, const GVariantType* type,
                 GCancellable* cancellable, GAsyncReadyCallback ready, gpointer data)
{
    if (kelvra::Call* call = kelvra::callOf(cancellable))
        call->promptShown();
    GTask* task = g_task_new(service, cancellable, ready, data);
    g_task_set_source_tag(task, reinterpret_cast<gpointer>(promptAsync));
    secret_prompt_perform(prompt, nullptr, type, cancellable, PromptRun::performed,
                          new PromptRun{task});
}

GVariant* promptFinish(SecretService* service, GAsyncResult* result, GError** error)
{
    g_return_val_if_fail(g_task_is_valid(result, service), nullptr);
    return static_cast<GVariant*>(g_task_propagate_pointer(G_TASK(result), error));
}

// libsecret updates its list of collections on the provider's signals from the property that
// lists them, which a session opened while the provider was starting (KeePassXC after a restart)
// has not read: it would crash there. That list is not used here.
void serviceSignal(GDBusProxy* proxy, const gchar* sender, const gchar* name, GVariant* parameters)
{
    GVariant* collections = g_dbus_proxy_get_cached_property(proxy, "Collections");
    if (!collections)
        return;
    g_variant_unref(collections);
    G_DBUS_PROXY_CLASS(kelvra_prompted_service_parent_class)
        ->g_signal(proxy, sender, name, parameters);
}

} // namespace

static void kelvra_prompted_service_init(KelvraPromptedService*) {}

static void kelvra_prompted_service_class_init(KelvraPromptedServiceClass* type)
{
    SECRET_SERVICE_CLASS(type)->prompt_async = promptAsync;
    SECRET_SERVICE_CLASS(type)->prompt_finish = promptFinish;
    G_DBUS_PROXY_CLASS(type)->g_signal = serviceSignal;
}
