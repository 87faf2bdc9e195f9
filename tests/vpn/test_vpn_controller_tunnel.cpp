// The controller on the real stack: NetworkManager with the strongSwan plugin on a private
// system bus, a strongSwan responder in another network namespace (tools/with-vpn-stack) and a
// throwaway keyring (tools/with-secret-service).

#include "glib_async.h"
#include "libnm.h"
#include "nm_connection_secrets.h"
#include "password_store.h"
#include "secret_store.h"
#include "tunnel_messages.h"
#include "vpn_controller.h"

#include "test_support.h"

#include <QDirIterator>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QSignalSpy>

#include <QCoroTask>

#include <algorithm>
#include <atomic>

using namespace kelvra;
using namespace Qt::StringLiterals;

namespace {

// A NetworkManager keyfile: section → key → value.
using Keyfile = QMap<QString, QMap<QString, QString>>;

Keyfile readKeyfile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    Keyfile keyfile;
    QString section;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(u'[') && line.endsWith(u']'))
            section = line.mid(1, line.size() - 2);
        else if (const qsizetype equals = line.indexOf(u'='); equals > 0)
            keyfile[section][line.left(equals)] = line.mid(equals + 1);
    }
    return keyfile;
}

// The keyfiles of the connections this application made.
QStringList ourKeyfiles()
{
    QStringList found;
    QDirIterator files(qEnvironmentVariable("KELVRA_NM_KEYFILE_DIR"), QDir::Files);
    while (files.hasNext()) {
        const QString path = files.next();
        if (readKeyfile(path).value(u"user"_s).value(u"com.orvantis.vpn.profile"_s) ==
            u"kelvra-vpn")
            found << path;
    }
    return found;
}

// Whether one ping reaches the address behind the server.
bool pingInside()
{
    QProcess ping;
    ping.setStandardOutputFile(QProcess::nullDevice());
    ping.setStandardErrorFile(QProcess::nullDevice());
    ping.start(u"ping"_s, {u"-c1"_s, u"-W2"_s, qEnvironmentVariable("KELVRA_VPN_INSIDE")});
    return ping.waitForFinished(10000) && ping.exitStatus() == QProcess::NormalExit &&
           ping.exitCode() == 0;
}

bool control(const QString& verb, const QStringList& arguments = {})
{
    return QProcess::execute(qEnvironmentVariable("KELVRA_VPN_STACK_CONTROL"),
                             QStringList{verb} + arguments) == 0;
}

// What a control verb prints, trimmed.
QString controlOutput(const QString& verb, const QString& argument)
{
    QProcess process;
    process.start(qEnvironmentVariable("KELVRA_VPN_STACK_CONTROL"), {verb, argument});
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

bool deleteConnection(const QString& uuid)
{
    return QProcess::execute(u"nmcli"_s, {u"connection"_s, u"delete"_s, uuid}) == 0;
}

// Gives the server a password, on standard input; the stack's own when empty.
bool serverPassword(const QString& password)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(qEnvironmentVariable("KELVRA_VPN_STACK_CONTROL"), {u"set-password"_s});
    process.write(password.toUtf8() + '\n');
    process.closeWriteChannel();
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// Writes password into the connection's keyring item as another program would, behind the
// application's back.
bool keyringPassword(const QString& uuid, const QString& password)
{
    SecretStore store;
    return bool(QCoro::waitFor(PasswordStore::setPassword(
        password, uuid, qEnvironmentVariable("KELVRA_VPN_USER"), std::nullopt, store)));
}

// The password items of account: ours for the saved connection, and those of older versions.
int keyringItemsOf(const QString& account)
{
    QProcess nmcli;
    nmcli.start(u"nmcli"_s, {u"-g"_s, u"connection.uuid"_s, u"connection"_s, u"show"_s, u"id"_s,
                             u"KelvraVPN"_s});
    nmcli.waitForFinished(30000);
    const QString uuid = QString::fromUtf8(nmcli.readAllStandardOutput()).trimmed();
    SecretStore store;
    const auto older =
        QCoro::waitFor(store.find(QString::fromLatin1(PasswordStore::service), account));
    const auto items = QCoro::waitFor(
        store.findForeign(NMConnectionSecrets::vpnPassword(uuid), SecretStore::Secrets::skip));
    return items && older ? int(items.value().size() + older.value().size()) : -1;
}

// The files under dir that contain text.
QStringList filesContaining(const QString& dir, const QByteArray& text)
{
    QStringList found;
    QDirIterator files(dir, QDir::Files | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
            found << file.fileName();
    }
    return found;
}

QStringList captured;
QtMessageHandler forward = nullptr;

// Keeps every line and hands it on, so that the stack's own scan of the output sees it too.
void capture(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    captured << message;
    forward(type, context, message);
}

qsizetype capturedLines(const QString& part)
{
    return std::count_if(captured.cbegin(), captured.cend(),
                         [&](const QString& line) { return line.contains(part); });
}

constexpr const char* agentPath = NM_DBUS_PATH_SECRET_AGENT;
constexpr const char* agentInterface = NM_DBUS_INTERFACE_SECRET_AGENT;

// A connection of its own to the stack's system bus: another root process, not NetworkManager.
GOwned<GDBusConnection> outsideConnection()
{
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
    GDBusConnection* bus =
        address ? g_dbus_connection_new_for_address_sync(
                      address,
                      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                      nullptr, nullptr, nullptr)
                : nullptr;
    g_free(address);
    return GOwned<GDBusConnection>(bus);
}

// The application's connection to the system bus, which its agent answers on.
GOwned<GDBusConnection> applicationBus()
{
    return GOwned<GDBusConnection>(g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr));
}

// What NetworkManager sends an agent of the connection: its settings without secrets.
GOwned<GVariant> settingsOf(GDBusConnection* bus, const QString& uuid)
{
    GVariant* found = g_dbus_connection_call_sync(
        bus, "org.freedesktop.NetworkManager", "/org/freedesktop/NetworkManager/Settings",
        "org.freedesktop.NetworkManager.Settings", "GetConnectionByUuid",
        g_variant_new("(s)", uuid.toUtf8().constData()), G_VARIANT_TYPE("(o)"),
        G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
    if (!found)
        return {};
    const char* path = nullptr;
    g_variant_get(found, "(&o)", &path);
    GVariant* settings = g_dbus_connection_call_sync(
        bus, "org.freedesktop.NetworkManager", path,
        "org.freedesktop.NetworkManager.Settings.Connection", "GetSettings", nullptr,
        G_VARIANT_TYPE("(a{sa{sv}})"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
    g_variant_unref(found);
    if (!settings)
        return {};
    GOwned<GVariant> dict(g_variant_get_child_value(settings, 0));
    g_variant_unref(settings);
    return dict;
}

// The D-Bus error a call to the application's agent ends with; empty when it answered. The
// agent runs on this thread: the call must not block it.
QString callAgent(GDBusConnection* from, const char* method, GVariant* parameters)
{
    const GOwned<GDBusConnection> app = applicationBus();
    GOwned<GAsyncResult> done;
    g_dbus_connection_call(
        from, g_dbus_connection_get_unique_name(app.get()), agentPath, agentInterface, method,
        parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 15000, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            static_cast<GOwned<GAsyncResult>*>(data)->reset(G_ASYNC_RESULT(g_object_ref(result)));
        },
        &done);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    GError* error = nullptr;
    if (GVariant* reply = g_dbus_connection_call_finish(from, done.get(), &error)) {
        g_variant_unref(reply);
        return {};
    }
    gchar* name = g_dbus_error_get_remote_error(error);
    const QString result = name ? QString::fromUtf8(name) : QString::fromUtf8(error->message);
    g_free(name);
    g_error_free(error);
    return result;
}

// Watches the application's bus: whenever NetworkManager asks the agent for secrets, the
// outside connection at once makes the same call, or cancels NetworkManager's.
struct Interference
{
    GOwned<GDBusConnection> outside;
    QByteArray method;
    std::atomic<int> made{0};

    static GDBusMessage* filter(GDBusConnection*, GDBusMessage* message, gboolean incoming,
                                gpointer data)
    {
        auto* self = static_cast<Interference*>(data);
        if (!incoming ||
            g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL ||
            g_strcmp0(g_dbus_message_get_member(message), "GetSecrets") != 0 ||
            g_strcmp0(g_dbus_message_get_sender(message),
                      g_dbus_connection_get_unique_name(self->outside.get())) == 0)
            return message;
        GVariant* body = g_dbus_message_get_body(message);
        const char* path = nullptr;
        const char* setting = nullptr;
        g_variant_get_child(body, 1, "&o", &path);
        g_variant_get_child(body, 2, "&s", &setting);
        GDBusMessage* call =
            g_dbus_message_new_method_call(g_dbus_message_get_destination(message), agentPath,
                                           agentInterface, self->method.constData());
        g_dbus_message_set_body(
            call, self->method == "GetSecrets" ? body : g_variant_new("(os)", path, setting));
        g_dbus_connection_send_message(self->outside.get(), call, G_DBUS_SEND_MESSAGE_FLAGS_NONE,
                                       nullptr, nullptr);
        g_object_unref(call);
        ++self->made;
        return message;
    }

    // A filter may still run on the bus's thread after its removal: GDBus ends its data.
    static void end(gpointer data) { delete static_cast<Interference*>(data); }
};

VPNConfig profile(const QString& user)
{
    return VPNConfig{qEnvironmentVariable("KELVRA_VPN_SERVER"), QString(), user};
}

} // namespace

class TestVPNControllerTunnel : public QObject
{
    Q_OBJECT

private:
    // The one controller, on the application's shared manager, as in the app.
    VPNController* m_controller = nullptr;
    QString m_password;

    VPNController& controller() { return *m_controller; }

    void connectAndWait(TunnelState expected)
    {
        QCoro::waitFor(controller().connect());
        QTRY_COMPARE_WITH_TIMEOUT(controller().status(), expected, 30000);
    }

    void disconnectAndWait()
    {
        controller().disconnect();
        QTRY_COMPARE_WITH_TIMEOUT(controller().status(), TunnelState::disconnected, 15000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("KELVRA_VPN_STACK_DIR"))
            QSKIP("runs inside tools/with-vpn-stack");
        m_password = qEnvironmentVariable("KELVRA_VPN_PASSWORD");
        // Each write of the settings file, from its debug line.
        QLoggingCategory::setFilterRules(u"kelvra.settings.debug=true"_s);
        forward = qInstallMessageHandler(capture);
        m_controller = new VPNController(this);
        QCOMPARE(controller().statusText(), u"Not configured"_s);
    }

    void fiveConnectsInOneTickMakeOneConnection()
    {
        controller().setConfig(profile(qEnvironmentVariable("KELVRA_VPN_USER")));
        controller().setPassword(m_password);
        std::vector<QCoro::Task<>> presses;
        for (int press = 0; press < 5; ++press)
            presses.push_back(controller().connect());
        for (QCoro::Task<>& press : presses)
            QCoro::waitFor(std::move(press));
        QTRY_COMPARE_WITH_TIMEOUT(controller().status(), TunnelState::connected, 30000);
        QCOMPARE(controller().lastError(), std::nullopt);
        QCOMPARE(ourKeyfiles().size(), 1);
        QCOMPARE(keyringItemsOf(qEnvironmentVariable("KELVRA_VPN_USER")), 1);
        disconnectAndWait();
    }

    void applyWritesTheConnectionWithoutThePassword()
    {
        controller().setConfig(profile(qEnvironmentVariable("KELVRA_VPN_USER")));
        controller().setPassword(m_password);
        QCoro::waitFor(controller().apply());
        QCOMPARE(controller().lastError(), std::nullopt);
        QCOMPARE(controller().status(), TunnelState::disconnected);

        QStringList files = ourKeyfiles();
        QCOMPARE(files.size(), 1);
        Keyfile keyfile = readKeyfile(files.first());
        const QString server = qEnvironmentVariable("KELVRA_VPN_SERVER");
        const QString user = qEnvironmentVariable("KELVRA_VPN_USER");
        const QMap<QString, QString> vpn = keyfile.value(u"vpn"_s);
        QCOMPARE(keyfile[u"connection"_s][u"id"_s], u"KelvraVPN"_s);
        QCOMPARE(keyfile[u"connection"_s][u"type"_s], u"vpn"_s);
        QCOMPARE(keyfile[u"connection"_s][u"autoconnect"_s], u"false"_s);
        QCOMPARE(keyfile[u"connection"_s][u"permissions"_s], u"user:root:;"_s);
        QCOMPARE(vpn[u"service-type"_s], u"org.freedesktop.NetworkManager.strongswan"_s);
        QCOMPARE(vpn[u"address"_s], server);
        QCOMPARE(vpn[u"method"_s], u"eap"_s);
        QCOMPARE(vpn[u"user"_s], user);
        QCOMPARE(vpn[u"local-identity"_s], user);
        QCOMPARE(vpn[u"remote-identity"_s], server);
        QCOMPARE(vpn[u"virtual"_s], u"yes"_s);
        QCOMPARE(vpn[u"password-flags"_s], u"1"_s);
        QVERIFY(!keyfile.contains(u"vpn-secrets"_s));
        QVERIFY(keyfile[u"user"_s].contains(u"com.orvantis.vpn.password-reference"_s));

        // Applying again updates the same connection, with the empty password field keeping
        // the stored password.
        VPNConfig edited = controller().config();
        edited.remoteID = server;
        controller().setConfig(edited);
        controller().setPassword(QString());
        QCoro::waitFor(controller().apply());
        QCOMPARE(controller().lastError(), std::nullopt);
        files = ourKeyfiles();
        QCOMPARE(files.size(), 1);
        keyfile = readKeyfile(files.first());
        QCOMPARE(keyfile[u"vpn"_s][u"remote-identity"_s], server);
        QVERIFY(keyfile[u"user"_s].contains(u"com.orvantis.vpn.password-reference"_s));
    }

    void connectBringsTheTunnelUpAndDisconnectTakesItDown()
    {
        QVERIFY2(!pingInside(), "the inside address must be unreachable without the tunnel");
        for (int round = 0; round < 2; ++round) {
            QSignalSpy changes(&controller(), &VPNController::statusChanged);
            QList<TunnelState> seen;
            QObject::connect(&controller(), &VPNController::statusChanged, this,
                             [&] { seen << controller().status(); });
            connectAndWait(TunnelState::connected);
            QObject::disconnect(&controller(), &VPNController::statusChanged, this, nullptr);
            QVERIFY(seen.contains(TunnelState::connecting));
            QCOMPARE(controller().lastError(), std::nullopt);
            QVERIFY2(pingInside(), "the inside address must answer through the tunnel");

            // Down all the way, without "Connected" in between.
            seen.clear();
            QObject::connect(&controller(), &VPNController::statusChanged, this,
                             [&] { seen << controller().status(); });
            disconnectAndWait();
            QObject::disconnect(&controller(), &VPNController::statusChanged, this, nullptr);
            QVERIFY(!seen.contains(TunnelState::connected));
            QVERIFY(!pingInside());
            QCOMPARE(controller().lastError(), std::nullopt);
        }
    }

    void disconnectWhileSavingStopsTheStart()
    {
        controller().setPassword(QString());
        QCoro::Task<> pressed = controller().connect();
        controller().disconnect();
        QCoro::waitFor(std::move(pressed));
        QTest::qWait(3000);
        QCOMPARE(controller().status(), TunnelState::disconnected);
        QVERIFY(!pingInside());
    }

    // Copies of our connection carry its marker and its password reference, yet get nothing;
    // so does ours with plugin data the application did not write.
    void theAgentRefuses_data()
    {
        QTest::addColumn<QString>("kind");   // a copy to add, or none: ours, changed
        QTest::addColumn<QString>("change"); // plugin data set on ours
        QTest::addColumn<bool>("activate");
        QTest::newRow("a copy under another UUID") << u"copy"_s << QString() << true;
        QTest::newRow("a copy pointed elsewhere") << u"elsewhere"_s << QString() << true;
        QTest::newRow("another VPN service") << u"other-service"_s << QString() << false;
        const QString other = u"198.18.0.77"_s;
        QTest::newRow("ours with another server's identity")
            << QString() << u"remote-identity="_s + other << true;
        QTest::newRow("ours switched to a pre-shared key") << QString() << u"method=psk"_s << true;
        QTest::newRow("ours with a CA certificate of someone else")
            << QString() << u"certificate=/tmp/x"_s << true;
        QTest::newRow("ours on another port") << QString() << u"server-port=4501"_s << true;
        QTest::newRow("ours with weak proposals")
            << QString() << u"proposal=yes, ike=3des-md5-modp768"_s << true;
    }

    void theAgentRefuses()
    {
        QFETCH(QString, kind);
        QFETCH(QString, change);
        QFETCH(bool, activate);
        QString uuid;
        QString keyfile;
        QByteArray saved;
        if (kind.isEmpty()) {
            QCOMPARE(ourKeyfiles().size(), 1);
            keyfile = ourKeyfiles().constFirst();
            uuid = readKeyfile(keyfile).value(u"connection"_s).value(u"uuid"_s);
            QFile original(keyfile);
            QVERIFY(original.open(QIODevice::ReadOnly));
            saved = original.readAll();
            QCOMPARE(QProcess::execute(
                         u"nmcli"_s, {u"connection"_s, u"modify"_s, uuid, u"+vpn.data"_s, change}),
                     0);
        } else {
            uuid = controlOutput(u"add-foreign"_s, kind);
        }
        QVERIFY(!uuid.isEmpty());
        QVERIFY(control(u"mark"_s));
        const bool answered = control(u"ask-secrets"_s, {uuid});
        if (activate) {
            QVERIFY(!controlOutput(u"up"_s, uuid).isEmpty());
            QTest::qWait(4000);
        }
        const bool handedOver = control(u"saw-password"_s);
        const bool loggedIn = control(u"saw-login"_s);
        if (kind.isEmpty()) {
            // Ours as it was.
            QFile restored(keyfile);
            QVERIFY(restored.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(restored.write(saved), saved.size());
            restored.close();
            QCOMPARE(QProcess::execute(u"nmcli"_s, {u"connection"_s, u"load"_s, keyfile}), 0);
        } else {
            QVERIFY(deleteConnection(uuid));
        }
        QVERIFY(!answered);
        QVERIFY(!handedOver);
        QVERIFY(!loggedIn);
        // Ours still works.
        connectAndWait(TunnelState::connected);
        disconnectAndWait();
    }

    // A connect writes and asks only what changed since the last one, and writes back what
    // someone else changed in NetworkManager's copy.
    void aRepeatConnectDoesOnlyWhatChanged_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("profileWrites");    // the settings file's profile entry
        QTest::addColumn<int>("recordWrites");     // its saved-connection record
        QTest::addColumn<int>("lookups");          // of the keyring's reference to the password
        QTest::addColumn<int>("connectionWrites"); // of NetworkManager's copy
        QTest::newRow("nothing") << u"nothing"_s << 0 << 0 << 0 << 0;
        // Stored in the connection's item, whose reference needs no lookup.
        QTest::newRow("the password typed again") << u"password"_s << 0 << 0 << 0 << 0;
        QTest::newRow("the remote ID emptied, the same identity")
            << u"remote ID"_s << 1 << 0 << 0 << 0;
        QTest::newRow("NetworkManager's copy changed elsewhere")
            << u"modified"_s << 0 << 0 << 0 << 1;
        // Added again under the UUID recorded, which the password's item is keyed by.
        QTest::newRow("NetworkManager's copy deleted elsewhere")
            << u"deleted"_s << 0 << 0 << 0 << 1;
        QTest::newRow("nothing, once more") << u"nothing"_s << 0 << 0 << 0 << 0;
    }

    void aRepeatConnectDoesOnlyWhatChanged()
    {
        QFETCH(QString, change);
        QFETCH(int, profileWrites);
        QFETCH(int, recordWrites);
        QFETCH(int, lookups);
        QFETCH(int, connectionWrites);
        QCOMPARE(ourKeyfiles().size(), 1);
        const QString uuid =
            readKeyfile(ourKeyfiles().constFirst()).value(u"connection"_s).value(u"uuid"_s);
        if (change == u"password") {
            controller().setPassword(m_password);
        } else if (change == u"remote ID") {
            VPNConfig edited = controller().config();
            QCOMPARE(edited.remoteID, edited.server);
            edited.remoteID.clear();
            controller().setConfig(edited);
        } else if (change == u"modified") {
            QCOMPARE(QProcess::execute(u"nmcli"_s, {u"connection"_s, u"modify"_s, uuid,
                                                    u"+vpn.data"_s, u"server-port=4501"_s}),
                     0);
            // A moment later, as a person would connect: NetworkManager has told libnm by then.
            QTest::qWait(1000);
        } else if (change == u"deleted") {
            QVERIFY(deleteConnection(uuid));
            QTRY_COMPARE(controller().status(), TunnelState::notSaved);
        }
        captured.clear();
        connectAndWait(TunnelState::connected);
        QCOMPARE(controller().lastError(), std::nullopt);
        QCOMPARE(capturedLines(u"kelvraVPNConfig written to"_s), profileWrites);
        QCOMPARE(capturedLines(u"kelvraVPNSavedConnection written to"_s), recordWrites);
        QCOMPARE(capturedLines(u"Looking up the keyring's reference"_s), lookups);
        QCOMPARE(capturedLines(u"Updated connection"_s) + capturedLines(u"Added connection"_s),
                 connectionWrites);
        QCOMPARE(ourKeyfiles().size(), 1);
        QCOMPARE(readKeyfile(ourKeyfiles().constFirst()).value(u"connection"_s).value(u"uuid"_s),
                 uuid);
        QVERIFY(
            !readKeyfile(ourKeyfiles().constFirst()).value(u"vpn"_s).contains(u"server-port"_s));
        disconnectAndWait();
    }

    // The keyring's read made as our connect begins, and the password the application has
    // just stored, answer only that connect's request, and only soon after: a later start of
    // the same connection, from another program or from the application once that time is
    // over, gets what the keyring holds then.
    void theKeyringIsReadAgainAfterOurConnect_data()
    {
        QTest::addColumn<QString>("before");
        QTest::newRow("our connect, then one from another program") << u"connect"_s;
        QTest::newRow("a password stored, then our connect seconds later") << u"store"_s;
    }

    void theKeyringIsReadAgainAfterOurConnect()
    {
        QFETCH(QString, before);
        QCOMPARE(ourKeyfiles().size(), 1);
        const QString uuid =
            readKeyfile(ourKeyfiles().constFirst()).value(u"connection"_s).value(u"uuid"_s);
        if (before == u"connect") {
            connectAndWait(TunnelState::connected);
            disconnectAndWait();
        } else {
            controller().setPassword(m_password + u"-stored"_s);
            QCoro::waitFor(controller().apply());
            QCOMPARE(controller().lastError(), std::nullopt);
            QTest::qWait(3500);
        }
        const QString elsewhere = m_password + u"-elsewhere"_s;
        QVERIFY(keyringPassword(uuid, elsewhere));
        QVERIFY(serverPassword(elsewhere));
        captured.clear();
        if (before == u"connect")
            QVERIFY(!controlOutput(u"up"_s, uuid).isEmpty());
        else
            QCoro::waitFor(controller().connect());
        QTRY_COMPARE_WITH_TIMEOUT(controller().status(), TunnelState::connected, 30000);
        QCOMPARE(controller().lastError(), std::nullopt);
        QCOMPARE(capturedLines(u"Read the password from the connection's item."_s), 1);
        disconnectAndWait();
        QVERIFY(keyringPassword(uuid, m_password));
        QVERIFY(serverPassword(QString()));
    }

    // Only NetworkManager gets an answer: another root process on the bus that calls the agent
    // with our connection's settings is refused, and cannot end NetworkManager's request.
    void theAgentRefusesOtherCallers_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::newRow("GetSecrets") << QByteArray("GetSecrets");
        QTest::newRow("CancelGetSecrets") << QByteArray("CancelGetSecrets");
    }

    void theAgentRefusesOtherCallers()
    {
        QFETCH(QByteArray, method);
        const GOwned<GDBusConnection> outside = outsideConnection();
        QVERIFY(outside);
        QCOMPARE(ourKeyfiles().size(), 1);
        const QString uuid =
            readKeyfile(ourKeyfiles().constFirst()).value(u"connection"_s).value(u"uuid"_s);
        const GOwned<GVariant> settings = settingsOf(outside.get(), uuid);
        QVERIFY(settings);

        const char* madeUp = "/org/freedesktop/NetworkManager/Settings/4242";
        GVariant* parameters =
            method == "GetSecrets"
                ? g_variant_new("(@a{sa{sv}}os@asu)", settings.get(), madeUp,
                                NM_SETTING_VPN_SETTING_NAME, g_variant_new_strv(nullptr, 0), 0u)
                : g_variant_new("(os)", madeUp, NM_SETTING_VPN_SETTING_NAME);
        const QString refusal = callAgent(outside.get(), method.constData(), parameters);
        QVERIFY2(refusal == u"org.freedesktop.NetworkManager.SecretAgent.PermissionDenied",
                 qPrintable(refusal.isEmpty() ? u"answered"_s : refusal));

        // The same call in the middle of NetworkManager's own request changes nothing.
        auto* interference = new Interference{
            GOwned<GDBusConnection>(G_DBUS_CONNECTION(g_object_ref(outside.get()))), method};
        const GOwned<GDBusConnection> app = applicationBus();
        const guint filter = g_dbus_connection_add_filter(app.get(), Interference::filter,
                                                          interference, Interference::end);
        QCoro::waitFor(controller().connect());
        // Up only with the password NetworkManager asked for.
        const bool connected =
            QTest::qWaitFor([&] { return controller().status() == TunnelState::connected; }, 30000);
        const int made = interference->made;
        g_dbus_connection_remove_filter(app.get(), filter);
        disconnectAndWait();
        QVERIFY(made > 0);
        QVERIFY(connected);
    }

    void aFailedTunnelSaysWhy_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("expected");

        QTest::newRow("wrong password")
            << qEnvironmentVariable("KELVRA_VPN_USER") << u"not the password"_s
            << TunnelMessages::reasonText(NM_VPN_CONNECTION_STATE_REASON_LOGIN_FAILED);
        // No keyring item for this user: the agent has nothing to give.
        QTest::newRow("no password stored")
            << u"nobody-stored"_s << QString()
            << TunnelMessages::reasonText(NM_VPN_CONNECTION_STATE_REASON_NO_SECRETS);
    }

    void aFailedTunnelSaysWhy()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, expected);

        controller().setConfig(profile(user));
        controller().setPassword(password);
        QCoro::waitFor(controller().connect());
        QTRY_VERIFY_WITH_TIMEOUT(controller().lastError().has_value(), 30000);
        QCOMPARE(*controller().lastError(), expected);
        QTRY_COMPARE_WITH_TIMEOUT(controller().status(), TunnelState::disconnected, 15000);
    }

    void networkManagerNotRunningIsReported()
    {
        // The working profile first, so that NetworkManager keeps it.
        controller().setConfig(profile(qEnvironmentVariable("KELVRA_VPN_USER")));
        controller().setPassword(m_password);
        connectAndWait(TunnelState::connected);
        QCOMPARE(controller().lastError(), std::nullopt);
        disconnectAndWait();

        QVERIFY(control(u"stop-nm"_s));
        QTRY_COMPARE_WITH_TIMEOUT(controller().status(), TunnelState::notSaved, 10000);
        const QString expected = u"NetworkManager is not running. The name "
                                 u"org.freedesktop.NetworkManager was not provided by any "
                                 u".service files"_s;
        QCoro::waitFor(controller().loadPreferences());
        QCOMPARE(controller().lastError(), std::optional(expected));
        QCoro::waitFor(controller().connect());
        QCOMPARE(controller().lastError(), std::optional(expected));

        // Back up again, the controller finds its connection without help.
        QVERIFY(control(u"start-nm"_s));
        QTRY_COMPARE_WITH_TIMEOUT(controller().status(), TunnelState::disconnected, 15000);
        connectAndWait(TunnelState::connected);
        disconnectAndWait();
    }

    void networkManagerKilledMidConnectComesBack()
    {
        QCoro::Task<> pressed = controller().connect();
        QTRY_COMPARE_WITH_TIMEOUT(controller().status(), TunnelState::connecting, 10000);
        QVERIFY(control(u"kill-nm"_s));
        QCoro::waitFor(std::move(pressed));
        QVERIFY(control(u"start-nm"_s));
        // The Connect still stands: once NetworkManager is back the tunnel comes up without
        // another press (the plugin, still in the old tunnel's state at first, gets its start
        // tried again).
        QTRY_COMPARE_WITH_TIMEOUT(controller().status(), TunnelState::connected, 30000);
        QCOMPARE(controller().lastError(), std::nullopt);
        disconnectAndWait();
    }

    void aConnectionRemovedBehindOurBackIsReported()
    {
        connectAndWait(TunnelState::connected);
        const QStringList files = ourKeyfiles();
        QCOMPARE(files.size(), 1);
        const QString uuid = readKeyfile(files.first())[u"connection"_s][u"uuid"_s];
        QVERIFY(deleteConnection(uuid));
        QTRY_COMPARE_WITH_TIMEOUT(controller().status(), TunnelState::notSaved, 15000);
        QCOMPARE(controller().lastError(), std::optional(TunnelMessages::reasonText(
                                               NM_VPN_CONNECTION_STATE_REASON_CONNECTION_REMOVED)));
        // Connecting makes it anew.
        connectAndWait(TunnelState::connected);
        QCOMPARE(ourKeyfiles().size(), 1);
        disconnectAndWait();
    }

    void cleanupTestCase()
    {
        if (m_password.isEmpty())
            return;
        // The password lives in the keyring only: not in settings, logs or NetworkManager.
        const QByteArray secret = m_password.toUtf8();
        for (const char* dir : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                "KELVRA_VPN_STACK_DIR"}) {
            const QStringList leaks = filesContaining(qEnvironmentVariable(dir), secret);
            QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(u", ")));
        }
    }
};

QTEST_GUILESS_MAIN(TestVPNControllerTunnel)
#include "test_vpn_controller_tunnel.moc"
