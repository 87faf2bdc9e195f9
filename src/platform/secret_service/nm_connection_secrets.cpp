/*
 * Writes and deletes the VPN password of a NetworkManager connection in the desktop keyring
 * through libsecret. Both operations take the same path: a Call sets up the cancellable, the timer
 * and the item's attributes, its open() gets a session, one asynchronous libsecret call runs on
 * that session, and its finish function tells the outcome. A GError goes to Call::failure(), which
 * frees it and picks the words. The Call sits in the coroutine's frame, because libsecret uses its
 * cancellable and attributes across the awaits.
 */
#include "nm_connection_secrets.h"

#include "platform/glib_async.h"

#include <QCoreApplication>
#include <QTimer>

#include <libsecret/secret.h>

namespace kelvra {

namespace {

// NetworkManager's own schema, which its desktop agents search: the schema name is matched too.
const SecretSchema schema = {
    "org.freedesktop.NetworkManager.Connection",
    SECRET_SCHEMA_NONE,
    {
        {"connection-uuid", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"setting-name", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"setting-key", SECRET_SCHEMA_ATTRIBUTE_STRING},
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

struct Texts
{
    // The keyring's words, shared with SecretStore's.
    Q_DECLARE_TR_FUNCTIONS(kelvra::SecretStore)
};

// SecretValue is not a GObject and needs its own unref. The using line keeps the base overloads
// from being hidden by the one added here.
struct Unref : GDeleter
{
    using GDeleter::operator();
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};

template <typename T>
using Owned = GOwned<T, Unref>;

// One call's cancellable, cancelled when the time-out passes or the owner goes, and the
// attributes of the connection's VPN password.
class Call
{
public:
    Call(std::chrono::milliseconds timeout, GCancellable* owner, const QString& uuid)
        : m_cancellable(g_cancellable_new())
        , m_owner(G_CANCELLABLE(g_object_ref(owner)))
        , m_uuid(uuid.toUtf8())
        , m_attributes(g_hash_table_new(g_str_hash, g_str_equal))
    {
        // If the owner is already cancelled, the callback runs at once and the link is 0, so the
        // call starts out cancelled. The extra reference belongs to the link and is dropped with
        // it.
        m_link = g_cancellable_connect(owner, G_CALLBACK(cancel), g_object_ref(m_cancellable.get()),
                                       g_object_unref);
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            // Set before cancelling, so that failure() can tell a time-out from the end of the
            // owner.
            m_expired = true;
            g_cancellable_cancel(m_cancellable.get());
        });
        m_timer.start(timeout);
        // The table copies neither keys nor values, so m_uuid must stay unchanged for as long as
        // the table is in use.
        g_hash_table_insert(m_attributes.get(), gpointer("connection-uuid"),
                            gpointer(m_uuid.constData()));
        g_hash_table_insert(m_attributes.get(), gpointer("setting-name"), gpointer("vpn"));
        g_hash_table_insert(m_attributes.get(), gpointer("setting-key"), gpointer("password"));
    }
    // m_owner holds its own reference, so disconnecting still works when the object that supplied
    // the cancellable is gone.
    ~Call() { g_cancellable_disconnect(m_owner.get(), m_link); }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    GCancellable* cancellable() const { return m_cancellable.get(); }
    GHashTable* attributes() const { return m_attributes.get(); }

    // What went wrong, in words; frees the error.
    SecretError failure(GError* error) const
    {
        const Owned<GError> owned(error);
        // A time-out and the end of the owner both reach libsecret as a cancellation, so these two
        // checks come before the error's own code is read. If both happened, the time-out wins.
        if (m_expired)
            return {SecretError::Kind::timedOut,
                    Texts::tr("The desktop keyring did not answer in time.")};
        if (g_cancellable_is_cancelled(m_owner.get()))
            return {SecretError::Kind::cancelled, Texts::tr("The keyring request was cancelled.")};
        if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED))
            return {SecretError::Kind::locked,
                    Texts::tr("The desktop keyring is locked. Unlock it and try again.")};
        return {SecretError::Kind::failed,
                Texts::tr("The desktop keyring reported a problem: %1")
                    .arg(QString::fromUtf8(error->message))};
    }

    // A session of the call's own with the provider.
    QCoro::Task<Result<Owned<SecretService>, SecretError>> open() const
    {
        GOwned<GAsyncResult> opened =
            co_await GAsyncCall([this](GAsyncReadyCallback ready, gpointer data) {
                // Unlike secret_service_get(), this makes a new proxy instead of returning the
                // shared one. The flag sets up the session now, within the same time-out.
                secret_service_open(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION,
                                    cancellable(), ready, data);
            });
        GError* error = nullptr;
        Owned<SecretService> service(secret_service_open_finish(opened.get(), &error));
        if (!service)
            co_return failure(error);
        co_return std::move(service);
    }

private:
    static void cancel(GCancellable*, gpointer call) { g_cancellable_cancel(G_CANCELLABLE(call)); }

    Owned<GCancellable> m_cancellable;
    Owned<GCancellable> m_owner;
    QByteArray m_uuid;
    Owned<GHashTable> m_attributes;
    gulong m_link = 0;
    QTimer m_timer;
    bool m_expired = false;
};

} // namespace

NMConnectionSecrets::NMConnectionSecrets(std::chrono::milliseconds timeout)
    : m_timeout(timeout)
{}

QCoro::Task<SecretResult<Done>> NMConnectionSecrets::setVPNPassword(QString uuid, QString label,
                                                                    QByteArray password) const
{
    // The object's members are read here, before the first suspension, and not again, so the rest
    // can run after the object is gone. The parameters are taken by value for the same reason.
    const Call call(m_timeout, m_lifetime.cancellable(), uuid);
    auto session = co_await call.open();
    if (!session)
        co_return session.error();

    const QByteArray labelText = label.toUtf8();
    const Owned<SecretValue> value(
        secret_value_new(password.constData(), password.size(), "text/plain"));
    // An item with the same attributes in the collection is updated in place.
    GOwned<GAsyncResult> done = co_await GAsyncCall([&](GAsyncReadyCallback ready, gpointer data) {
        secret_service_store(session.value().get(), &schema, call.attributes(),
                             SECRET_COLLECTION_DEFAULT, labelText.constData(), value.get(),
                             call.cancellable(), ready, data);
    });
    GError* error = nullptr;
    if (!secret_service_store_finish(session.value().get(), done.get(), &error))
        co_return call.failure(error);
    co_return Done();
}

QCoro::Task<SecretResult<Done>> NMConnectionSecrets::removeVPNPassword(QString uuid) const
{
    const Call call(m_timeout, m_lifetime.cancellable(), uuid);
    auto session = co_await call.open();
    if (!session)
        co_return session.error();

    GOwned<GAsyncResult> done = co_await GAsyncCall([&](GAsyncReadyCallback ready, gpointer data) {
        secret_service_clear(session.value().get(), &schema, call.attributes(), call.cancellable(),
                             ready, data);
    });
    GError* error = nullptr;
    // The return value is false on failure and also when nothing matched, so only the error
    // counts. A password that was not there ends in Done.
    secret_service_clear_finish(session.value().get(), done.get(), &error);
    if (error)
        co_return call.failure(error);
    co_return Done();
}

} // namespace kelvra
