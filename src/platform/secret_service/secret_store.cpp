/*
 * Stores, deletes, lists and reads password items in the desktop keyring through libsecret, as
 * coroutines on the Qt event loop. Each SecretStore method makes a Deadline, opens a session under
 * it, runs one asynchronous libsecret operation with the same cancellable and reads the outcome
 * from the matching finish function. The Deadline covers opening and operation together, so with a
 * time-out of 5 seconds an opening that takes 3 leaves 2 for the rest. Callers usually pair
 * find(), which gives object paths, with itemAt(), which loads the secret behind one path.
 */
#include "secret_store.h"

#include "platform/glib_async.h"

#include <QCoreApplication>
#include <QTimer>

// secret_item_new_for_dbus_path() is part of libsecret's "unstable" path API.
#define SECRET_API_SUBJECT_TO_CHANGE 1
#include <libsecret/secret.h>

namespace kelvra {

namespace {

// The attribute names must agree with the keys that Match inserts and itemAt() reads back. The
// null entry ends the list.
const SecretSchema schema = {
    "com.orvantis.vpn.Password",
    SECRET_SCHEMA_DONT_MATCH_NAME, // items match by their attributes alone
    {
        {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// The texts of this file, under the one context that lupdate also records for them.
struct Texts
{
    // Gives a plain struct a static tr(), so that the free functions here can translate without a
    // QObject.
    Q_DECLARE_TR_FUNCTIONS(kelvra::SecretStore)
};

struct Unref : GDeleter
{
    using GDeleter::operator();
    void operator()(SecretValue* value) const { secret_value_unref(value); }
    // Frees the list and also drops the reference it holds on each item.
    void operator()(GList* items) const { g_list_free_full(items, g_object_unref); }
};

template <typename T>
using Owned = GOwned<T, Unref>;

SecretError locked()
{
    return {Texts::tr("The desktop keyring is locked. Unlock it and try again.")};
}

// The cancellable of one call: cancelled when the time-out passes or when the store goes.
class Deadline
{
public:
    Deadline(std::chrono::milliseconds timeout, GCancellable* store)
        : m_cancellable(g_cancellable_new())
        , m_store(G_CANCELLABLE(g_object_ref(store)))
    {
        // A store that is already cancelled triggers the callback right here and yields a link of
        // 0; the operation then fails as cancelled without waiting for the timer.
        m_link = g_cancellable_connect(store, G_CALLBACK(cancel), g_object_ref(m_cancellable.get()),
                                       g_object_unref);
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            // The flag has to be set first: cancelling leads to failure(), which reads it to
            // report a time-out.
            m_expired = true;
            g_cancellable_cancel(m_cancellable.get());
        });
        m_timer.start(timeout);
    }
    ~Deadline() { g_cancellable_disconnect(m_store.get(), m_link); }
    // The timer's lambda holds this and libsecret holds the cancellable, so a Deadline must stay
    // where it was made.
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    GCancellable* cancellable() const { return m_cancellable.get(); }

    // What went wrong, told in words; frees the error.
    SecretError failure(GError* error) const
    {
        const Owned<GError> owned(error);
        // The order matters: after a time-out or the end of the store, the error itself says only
        // that the operation was cancelled. The keyring's own message is used when neither applies
        // and the keyring is not locked.
        if (m_expired)
            return {Texts::tr("The desktop keyring did not answer in time.")};
        if (g_cancellable_is_cancelled(m_store.get()))
            return {Texts::tr("The keyring request was cancelled.")};
        if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED))
            return locked();
        return {QString::fromUtf8(error->message)};
    }

private:
    static void cancel(GCancellable*, gpointer call) { g_cancellable_cancel(G_CANCELLABLE(call)); }

    Owned<GCancellable> m_cancellable;
    Owned<GCancellable> m_store;
    gulong m_link = 0;
    QTimer m_timer;
    bool m_expired = false;
};

// The attributes that address an item, as the table libsecret takes.
class Match
{
public:
    Match(const QString& service, const QString& account)
        : m_service(service.toUtf8())
        , m_account(account.toUtf8())
        , m_table(g_hash_table_new(g_str_hash, g_str_equal))
    {
        // The table borrows the texts, which live as long as it does.
        g_hash_table_insert(m_table.get(), gpointer("service"), gpointer(m_service.constData()));
        g_hash_table_insert(m_table.get(), gpointer("account"), gpointer(m_account.constData()));
    }

    GHashTable* table() const { return m_table.get(); }

private:
    // The texts are declared ahead of the table that points into them, so they are destroyed after
    // it.
    QByteArray m_service;
    QByteArray m_account;
    Owned<GHashTable> m_table;
};

// A session of our own with the provider: libsecret's shared one goes stale when the provider
// restarts.
QCoro::Task<Result<Owned<SecretService>, SecretError>> open(const Deadline& deadline)
{
    // The deadline is taken by reference, which holds across the await because the callers keep it
    // in their own frames until this ends.
    GOwned<GAsyncResult> opened =
        co_await GAsyncCall([&](GAsyncReadyCallback ready, gpointer data) {
            secret_service_open(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION,
                                deadline.cancellable(), ready, data);
        });
    GError* error = nullptr;
    Owned<SecretService> service(secret_service_open_finish(opened.get(), &error));
    if (!service)
        co_return deadline.failure(error);
    co_return std::move(service);
}

QString attribute(GHashTable* attributes, const char* name)
{
    // An attribute the item does not have gives a null pointer here, which becomes an empty
    // string.
    return QString::fromUtf8(static_cast<const char*>(g_hash_table_lookup(attributes, name)));
}

} // namespace

SecretStore::SecretStore(std::chrono::milliseconds timeout)
    : m_timeout(timeout)
{}

QCoro::Task<SecretResult<Done>> SecretStore::remove(QString service, QString account) const
{
    // Takes what it needs from the store before the first suspension. Nothing below touches the
    // store again, so deleting it while an await is pending is allowed.
    const Deadline deadline(m_timeout, m_lifetime.cancellable());
    auto session = co_await open(deadline);
    if (!session)
        co_return session.error();

    const Match match(service, account);
    GOwned<GAsyncResult> done = co_await GAsyncCall([&](GAsyncReadyCallback ready, gpointer data) {
        secret_service_clear(session.value().get(), &schema, match.table(), deadline.cancellable(),
                             ready, data);
    });
    GError* error = nullptr;
    // False can also mean that no item matched, so the result is ignored and the error alone
    // decides.
    secret_service_clear_finish(session.value().get(), done.get(), &error);
    if (error)
        co_return deadline.failure(error);
    co_return Done();
}

QCoro::Task<SecretResult<Done>> SecretStore::add(QString service, QString account, QString label,
                                                 QByteArray secret) const
{
    const Deadline deadline(m_timeout, m_lifetime.cancellable());
    auto session = co_await open(deadline);
    if (!session)
        co_return session.error();

    const Match match(service, account);
    const QByteArray labelText = label.toUtf8();
    const Owned<SecretValue> value(
        secret_value_new(secret.constData(), secret.size(), "text/plain"));
    GOwned<GAsyncResult> done = co_await GAsyncCall([&](GAsyncReadyCallback ready, gpointer data) {
        // libsecret replaces an item with the same service and account in the default collection
        // instead of adding a second one. The label and value must live until the finish call.
        secret_service_store(session.value().get(), &schema, match.table(),
                             SECRET_COLLECTION_DEFAULT, labelText.constData(), value.get(),
                             deadline.cancellable(), ready, data);
    });
    GError* error = nullptr;
    if (!secret_service_store_finish(session.value().get(), done.get(), &error))
        co_return deadline.failure(error);
    co_return Done();
}

QCoro::Task<SecretResult<QStringList>> SecretStore::find(QString service, QString account) const
{
    const Deadline deadline(m_timeout, m_lifetime.cancellable());
    auto session = co_await open(deadline);
    if (!session)
        co_return session.error();

    const Match match(service, account);
    GOwned<GAsyncResult> done = co_await GAsyncCall([&](GAsyncReadyCallback ready, gpointer data) {
        // Without SECRET_SEARCH_ALL at most one match would come back. Neither unlocking nor
        // loading of secrets is requested, so locked items can appear in the result.
        secret_service_search(session.value().get(), &schema, match.table(), SECRET_SEARCH_ALL,
                              deadline.cancellable(), ready, data);
    });
    GError* error = nullptr;
    const Owned<GList> items(
        secret_service_search_finish(session.value().get(), done.get(), &error));
    // A null list is also the normal result when nothing matches, so failure shows in the error
    // alone. No match ends in an empty list of paths.
    if (error)
        co_return deadline.failure(error);
    QStringList paths;
    for (GList* it = items.get(); it != nullptr; it = it->next) {
        // One locked item fails the whole search: with three matches of which the second is
        // locked, the first path is dropped and the caller gets the locked error.
        if (secret_item_get_locked(SECRET_ITEM(it->data)))
            co_return locked();
        paths << QString::fromUtf8(g_dbus_proxy_get_object_path(G_DBUS_PROXY(it->data)));
    }
    co_return paths;
}

QCoro::Task<SecretResult<std::optional<StoredSecret>>> SecretStore::itemAt(QString path) const
{
    const Deadline deadline(m_timeout, m_lifetime.cancellable());
    auto session = co_await open(deadline);
    if (!session)
        co_return session.error();

    const QByteArray pathText = path.toUtf8();
    // A D-Bus proxy needs a well-formed path. Text such as "abc", with no leading slash, cannot
    // name an item and counts as nothing found. The session is opened before this, so its error
    // comes first.
    if (!g_variant_is_object_path(pathText.constData()))
        co_return std::optional<StoredSecret>();
    GOwned<GAsyncResult> done = co_await GAsyncCall([&](GAsyncReadyCallback ready, gpointer data) {
        secret_item_new_for_dbus_path(session.value().get(), pathText.constData(),
                                      SECRET_ITEM_LOAD_SECRET, deadline.cancellable(), ready, data);
    });
    GError* error = nullptr;
    const Owned<SecretItem> item(secret_item_new_for_dbus_path_finish(done.get(), &error));
    if (!item) {
        // Nothing at that address: the item is gone.
        if (error->domain == G_DBUS_ERROR || error->domain == SECRET_ERROR) {
            // Freed by hand, since this way out does not pass through failure(). A cancellation
            // belongs to the G_IO_ERROR domain, so time-outs do not end up here.
            g_error_free(error);
            co_return std::optional<StoredSecret>();
        }
        co_return deadline.failure(error);
    }
    if (secret_item_get_locked(item.get()))
        co_return locked();

    const Owned<GHashTable> found(secret_item_get_attributes(item.get()));
    const Owned<SecretValue> value(secret_item_get_secret(item.get()));
    gsize size = 0;
    // An item without a loaded secret gives a null value; the size then stays 0 and the result
    // carries an empty byte array. The bytes belong to value and are copied below before it is
    // released.
    const gchar* bytes = value ? secret_value_get(value.get(), &size) : nullptr;
    co_return std::optional<StoredSecret>(StoredSecret{attribute(found.get(), "service"),
                                                       attribute(found.get(), "account"),
                                                       QByteArray(bytes, qsizetype(size))});
}

} // namespace kelvra
