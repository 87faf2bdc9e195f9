// kelvra-keyring-session-probe: what the kept keyring session saves, against the provider on
// DBUS_SESSION_BUS_ADDRESS (run it inside tools/with-secret-service; tools/measure-keyring-session
// does). Prints key=value lines:
//   read_kept_ms, read_fresh_ms  median of one password read through the store's kept session,
//                                and through a session opened for the read (the floor)
//   rss_kb_<way>_<N>             the provider's resident memory after N connects' worth of
//                                keyring calls, <way> kept or fresh
//   sessions_<way>_<N>           the sessions the provider holds open then
// Usage: kelvra-keyring-session-probe PROVIDER_PID [READS [CONNECTS...]]
#include "secret_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <QCoroTask>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <libsecret/secret.h>

using namespace kelvra;

namespace {

const QString service = QStringLiteral("com.orvantis.vpn.measure");
const QString account = QStringLiteral("measure");

// A service type of its own, so that libsecret opens a new proxy and session each time.
struct FreshService
{
    SecretService parent;
};
struct FreshServiceClass
{
    SecretServiceClass parent;
};

} // namespace

G_DEFINE_TYPE(FreshService, fresh_service, SECRET_TYPE_SERVICE)
static void fresh_service_init(FreshService*) {}
static void fresh_service_class_init(FreshServiceClass*) {}

namespace {

// One read in a session of its own, left to the provider as earlier versions left theirs.
bool readFreshOnce()
{
    SecretService* fresh = secret_service_open_sync(fresh_service_get_type(), nullptr,
                                                    SECRET_SERVICE_OPEN_SESSION, nullptr, nullptr);
    if (!fresh)
        return false;
    GHashTable* match = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(match, gpointer("service"), gpointer("com.orvantis.vpn.measure"));
    g_hash_table_insert(match, gpointer("account"), gpointer("measure"));
    GList* items = secret_service_search_sync(
        fresh, nullptr, match,
        SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS),
        nullptr, nullptr);
    const bool found = items != nullptr;
    g_list_free_full(items, g_object_unref);
    g_hash_table_unref(match);
    g_object_unref(fresh);
    return found;
}

// Tried twice, as the store does: KWallet refuses a session now and then.
bool readFresh()
{
    return readFreshOnce() || readFreshOnce();
}

bool readKept(const SecretStore& store)
{
    const auto found =
        QCoro::waitFor(store.find(service, account, QString(), SecretStore::Secrets::load));
    return found && !found.value().isEmpty();
}

// What a connect with a stored password asks the keyring: the reference, then the agent's read.
bool connectKept(const SecretStore& store)
{
    return QCoro::waitFor(store.find(service, account)) && readKept(store);
}

bool connectFresh()
{
    return readFresh() && readFresh();
}

double medianMs(int reads, const std::function<bool()>& read)
{
    std::vector<double> times;
    for (int i = 0; i < reads; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (!read())
            return -1;
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

long rssKb(const QString& pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// The sessions the provider lists under its session folder.
int openSessions()
{
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.secrets", "/org/freedesktop/secrets/session",
        "org.freedesktop.DBus.Introspectable", "Introspect", nullptr, G_VARIANT_TYPE("(s)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    g_object_unref(bus);
    if (!reply)
        return -1;
    const gchar* xml = nullptr;
    g_variant_get(reply, "(&s)", &xml);
    const int count = int(QByteArray(xml).count("<node name="));
    g_variant_unref(reply);
    return count;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: kelvra-keyring-session-probe PROVIDER_PID [READS "
                             "[CONNECTS...]]\n");
        return 3;
    }
    const QString pid = args.value(0);
    const int reads = args.value(1, QStringLiteral("50")).toInt();
    QList<int> checkpoints;
    for (const QString& n : args.mid(2))
        checkpoints << n.toInt();
    if (checkpoints.isEmpty())
        checkpoints = {10, 200};

    SecretStore store(std::chrono::seconds(30));
    if (!QCoro::waitFor(store.save(service, account, QStringLiteral("measure"), "pw"))) {
        std::fprintf(stderr, "could not store the item\n");
        return 1;
    }
    // The kept way first: the fresh one leaves sessions behind in the provider.
    for (const char* way : {"kept", "fresh"}) {
        const bool kept = way[0] == 'k';
        std::printf("read_%s_ms=%.3f\n", way,
                    medianMs(reads, [&] { return kept ? readKept(store) : readFresh(); }));
        int done = 0;
        for (int checkpoint : checkpoints) {
            for (; done < checkpoint; ++done) {
                if (!(kept ? connectKept(store) : connectFresh())) {
                    std::fprintf(stderr, "a %s connect failed\n", way);
                    return 1;
                }
            }
            std::printf("rss_kb_%s_%d=%ld\nsessions_%s_%d=%d\n", way, checkpoint, rssKb(pid), way,
                        checkpoint, openSessions());
            std::fflush(stdout);
        }
    }
    return QCoro::waitFor(store.remove(service, account)) ? 0 : 1;
}
