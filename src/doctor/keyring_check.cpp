/*
 * Asks the Secret Service, step by step, whether the app could find its password: it opens the
 * service, looks up the default collection, and counts the matching items. Each step is an
 * asynchronous GLib call awaited in turn, and all of them share one cancellable with one time
 * limit. They also share the error variable, so a step that sets it has to end the run through
 * failure(), which frees it. Only after the calls are the findings judged, from a missing
 * collection through a locked one to a missing item.
 */
#include "keyring_check.h"

#include "bounded_cancellable.h"
#include "doctor_logging.h"
#include "glib_async.h"

#include <QCoreApplication>

#include <libsecret/secret.h>

namespace kelvra::KeyringCheck {

namespace {

// Gives the free functions here a tr() in the context kelvra::Doctor.
struct Texts
{
    Q_DECLARE_TR_FUNCTIONS(kelvra::Doctor)
};

// Where versions before the one item kept the password.
constexpr const char* olderItemService = "com.orvantis.vpn";

// A search hands over both the list and a reference to each item in it, so both are released.
struct ListDeleter
{
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};

CheckResult result(CheckResult::Status status, QString seen, QString advice = {})
{
    return {QStringLiteral("keyring"), status, std::move(seen), std::move(advice)};
}

// Turns a failed step into the check's result. It takes ownership of error, which may be null, and
// the caller must not use it afterwards; step goes to the log only.
CheckResult failure(const BoundedCancellable& cancellable, GError* error, const char* step)
{
    const GOwned<GError> owned(error);
    // Asked before the error is looked at, so that a run out of time is reported as such and not
    // with the text of a cancelled call.
    if (cancellable.timedOut()) {
        qCWarning(lcDoctor, "keyring: %s timed out", step);
        return result(CheckResult::Status::fail, Texts::tr("The keyring did not answer in time."),
                      Texts::tr("Restart the keyring app, or log out and in again."));
    }
    const QString message = error ? QString::fromUtf8(error->message) : QString();
    qCWarning(lcDoctor, "keyring: %s failed: %s (%d)", step, qPrintable(message),
              error ? error->code : 0);
    // D-Bus gives this error when the name has no owner and cannot be started, so the advice is to
    // start a keyring and the raw message is left out.
    if (error && g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN)) {
        return result(CheckResult::Status::fail,
                      Texts::tr("No keyring runs on the session bus (no provider of the Secret "
                                "Service)."),
                      Texts::tr("Start the desktop's keyring (gnome-keyring, KWallet or "
                                "KeePassXC with its Secret Service integration)."));
    }
    return result(CheckResult::Status::fail,
                  Texts::tr("The keyring cannot be reached: %1").arg(message),
                  Texts::tr("Start the desktop's keyring (gnome-keyring, KWallet or KeePassXC "
                            "with its Secret Service integration)."));
}

} // namespace

QCoro::Task<CheckResult> run(GCancellable* parent, QString account, QString connectionUuid,
                             std::chrono::milliseconds timeout)
{
    // One limit covers all the calls below together, not each of them.
    const BoundedCancellable cancellable(parent, timeout);
    GError* error = nullptr;

    // The lambda starts the call and passes on the callback and its data; the await yields the
    // GAsyncResult for the matching finish function. The other calls follow the same pattern.
    const GOwned<GAsyncResult> opened =
        co_await GAsyncCall([&](GAsyncReadyCallback ready, gpointer data) {
            secret_service_open(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_LOAD_COLLECTIONS,
                                cancellable.get(), ready, data);
        });
    const GOwned<SecretService> service(secret_service_open_finish(opened.get(), &error));
    if (!service)
        co_return failure(cancellable, error, "opening the service");

    const GOwned<GAsyncResult> found =
        co_await GAsyncCall([&](GAsyncReadyCallback ready, gpointer data) {
            secret_collection_for_alias(service.get(), "default", SECRET_COLLECTION_NONE,
                                        cancellable.get(), ready, data);
        });
    const GOwned<SecretCollection> collection(
        secret_collection_for_alias_finish(found.get(), &error));
    // Tests error and not the pointer: a null collection without an error means that no collection
    // has the alias "default", which is reported further down.
    if (error)
        co_return failure(cancellable, error, "finding the default collection");

    // How many items match attributes; -1 when the search failed (error set).
    const auto count = [&](GHashTable* attributes) -> QCoro::Task<int> {
        const GOwned<GAsyncResult> searched =
            co_await GAsyncCall([&](GAsyncReadyCallback ready, gpointer data) {
                // SECRET_SEARCH_ALL asks for all matches instead of the first. Without the flags
                // for unlocking and loading secrets, the search prompts for nothing and fetches no
                // password.
                secret_service_search(service.get(), nullptr, attributes, SECRET_SEARCH_ALL,
                                      cancellable.get(), ready, data);
            });
        const std::unique_ptr<GList, ListDeleter> list(
            secret_service_search_finish(service.get(), searched.get(), &error));
        // An empty result is a null list of length 0, so only error can tell "nothing found" from
        // "search failed".
        co_return error ? -1 : int(g_list_length(list.get()));
    };

    int items = 0;
    if (!connectionUuid.isEmpty()) {
        // The table has no free functions and keeps bare pointers. The literals last anyway, but
        // uuidBytes has to stay alive and unchanged until the awaited search is done.
        GOwned<GHashTable> attributes(g_hash_table_new(g_str_hash, g_str_equal));
        const QByteArray uuidBytes = connectionUuid.toUtf8();
        g_hash_table_insert(attributes.get(), gpointer("connection-uuid"),
                            gpointer(uuidBytes.constData()));
        g_hash_table_insert(attributes.get(), gpointer("setting-name"), gpointer("vpn"));
        g_hash_table_insert(attributes.get(), gpointer("setting-key"), gpointer("password"));
        items = co_await count(attributes.get());
        if (items < 0)
            co_return failure(cancellable, error, "searching for the connection's item");
    }
    // The older item is looked for only when the first search found nothing or was skipped for
    // lack of a UUID. With neither a UUID nor an account, items stays 0 without any search.
    if (items == 0 && !account.isEmpty()) {
        GOwned<GHashTable> attributes(g_hash_table_new(g_str_hash, g_str_equal));
        const QByteArray accountBytes = account.toUtf8();
        g_hash_table_insert(attributes.get(), gpointer("service"), gpointer(olderItemService));
        g_hash_table_insert(attributes.get(), gpointer("account"),
                            gpointer(accountBytes.constData()));
        items = co_await count(attributes.get());
        if (items < 0)
            co_return failure(cancellable, error, "searching for an older version's item");
    }

    // No default collection is a warning, not a failure: the service did answer. This has to come
    // before the calls below, which need a collection.
    if (!collection) {
        qCWarning(lcDoctor, "keyring: no default collection");
        co_return result(CheckResult::Status::warn,
                         Texts::tr("The keyring runs but has no default collection."),
                         Texts::tr("Create a default keyring in the desktop's keyring app."));
    }
    const bool locked = secret_collection_get_locked(collection.get());
    // The label is a newly allocated string. The temporary owner frees it at the end of this
    // statement, after QString has made its copy.
    const QString label = QString::fromUtf8(
        GOwned<gchar, decltype(&g_free)>(secret_collection_get_label(collection.get()), &g_free)
            .get());
    qCInfo(lcDoctor, "keyring: default collection %s, %d items of ours",
           locked ? "locked" : "unlocked", items);
    // Comes before the item count is judged, so a locked keyring is reported as locked whether or
    // not an item was found.
    if (locked) {
        co_return result(CheckResult::Status::warn,
                         Texts::tr("The keyring's default collection \"%1\" is locked.").arg(label),
                         Texts::tr("Unlock the keyring: the app asks for it at connect, or open "
                                   "the desktop's keyring app."));
    }
    // Zero items matter only if there was something to search for. When both account and
    // connectionUuid are empty, an unlocked collection is enough to pass.
    if ((!account.isEmpty() || !connectionUuid.isEmpty()) && items == 0) {
        co_return result(CheckResult::Status::warn,
                         Texts::tr("The keyring's default collection \"%1\" is unlocked, but it "
                                   "holds no password for the profile's user.")
                             .arg(label),
                         Texts::tr("Type the password on the Connection screen and connect."));
    }
    // The text speaks of the user's password only when an account was given.
    co_return result(
        CheckResult::Status::pass,
        account.isEmpty()
            ? Texts::tr("The keyring's default collection \"%1\" is unlocked.").arg(label)
            : Texts::tr("The keyring's default collection \"%1\" is unlocked and "
                        "holds the password of the profile's user.")
                  .arg(label));
}

} // namespace kelvra::KeyringCheck
