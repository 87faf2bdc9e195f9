// The controller's logic on a VPN service double, with a real keyring
// (tools/with-secret-service). The real NetworkManager is in test_vpn_controller_tunnel.

#include "password_store.h"
#include "scripted_tunnel_service.h"
#include "secret_tool_search.h"
#include "settings_store.h"
#include "vpn_controller.h"

#include "read_only_directory.h"
#include "test_support.h"

#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>

#include <QCoroTask>

using namespace kelvra;
using namespace Qt::StringLiterals;

namespace {

// The keyring the tests read and write through.
SecretStore& keyringStore()
{
    // Made at the first call, inside a running test, so after the QCoreApplication exists. An
    // object at namespace scope would be made before main().
    static SecretStore store;
    return store;
}

// The common profile. Its remote ID is empty, so the connection's remote identity is expected to
// be the server name.
const VPNConfig alice{u"vpn.example.net"_s, QString(), u"alice"_s};

// The reference to the password of manager's connection for account.
std::optional<QByteArray> referenceFor(ScriptedTunnelService& manager, const QString& account)
{
    // waitFor() runs the event loop until the task ends. The result has two layers: the outer one
    // is false when the lookup failed, the inner optional is empty when there is no reference.
    // Both come out as nullopt, so a test that expects nullopt cannot tell the two apart.
    const auto reference = QCoro::waitFor(PasswordStore::passwordReference(
        manager.connectionUuidToBe(), account, std::nullopt, keyringStore()));
    return reference ? reference.value() : std::nullopt;
}

// The password our agent gives for manager's connection, for account.
std::optional<QString> storedPassword(ScriptedTunnelService& manager, const QString& account)
{
    // The password is fetched through its reference, so finding it proves both that the reference
    // exists and that it leads to the right password.
    const std::optional<QByteArray> reference = referenceFor(manager, account);
    if (!reference)
        return std::nullopt;
    const auto password = QCoro::waitFor(
        PasswordStore::password(manager.connectionUuidToBe(), *reference, keyringStore()));
    return password ? password.value() : std::nullopt;
}

bool keyring(const QString& verb)
{
    // Blocks until the control program ends, without running Qt events, so no task of a controller
    // moves on meanwhile. A program that fails to start or crashes gives a negative number and
    // counts as failure as well.
    return QProcess::execute(qEnvironmentVariable("KELVRA_KEYRING_CONTROL"), {verb}) == 0;
}

} // namespace

// Each test owns a ScriptedTunnelService, sets the outcomes it shall give where the defaults do
// not do, drives a VPNController built on it and then reads the recorded calls, the saved profile
// or the controller's state. Signals of the service are emitted by hand. The service is declared
// before the controller so that it is destroyed after it. init() resets the stored profile but not
// the keyring, so passwords can outlive the test that stored them.
class TestVPNController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QVERIFY(!VPNConfig().save()); }

    void aFreshControllerIsNotConfigured()
    {
        QVERIFY(!alice.save());
        ScriptedTunnelService manager;
        // The constructor reads the profile from the settings file but asks the service nothing:
        // the status is notSaved although a profile is stored, and the list of calls stays empty.
        const VPNController controller(manager);
        QCOMPARE(controller.status(), TunnelState::notSaved);
        QCOMPARE(controller.statusText(), u"Not configured"_s);
        QVERIFY(!controller.isBusy());
        QCOMPARE(controller.config(), alice);
        QCOMPARE(controller.password(), QString());
        QCOMPARE(controller.lastError(), std::nullopt);
        QVERIFY(manager.calls.isEmpty());
    }

    void statusComesFromTheNotification_data()
    {
        // The column holds plain numbers so that the table also pins the enumerators' values and
        // can go outside 0 to 5. Busy are the three states in transition, 2, 4 and 5; a number
        // without a name gives "Unknown" and is not busy.
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("busy");
        QTest::newRow("invalid") << 0 << u"Not configured"_s << false;
        QTest::newRow("disconnected") << 1 << u"Disconnected"_s << false;
        QTest::newRow("connecting") << 2 << u"Connecting\u2026"_s << true;
        QTest::newRow("connected") << 3 << u"Connected"_s << false;
        QTest::newRow("reasserting") << 4 << u"Reconnecting\u2026"_s << true;
        QTest::newRow("disconnecting") << 5 << u"Disconnecting\u2026"_s << true;
        QTest::newRow("above the range") << 6 << u"Unknown"_s << false;
        QTest::newRow("below the range") << -1 << u"Unknown"_s << false;
    }

    void statusComesFromTheNotification()
    {
        QFETCH(int, value);
        QFETCH(QString, text);
        QFETCH(bool, busy);
        ScriptedTunnelService manager;
        VPNController controller(manager);
        QSignalSpy changed(&controller, &VPNController::statusChanged);
        manager.moveTo(static_cast<TunnelState>(value));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(static_cast<int>(controller.status()), value);
        QCOMPARE(controller.statusText(), text);
        QCOMPARE(controller.isBusy(), busy);
        // Read once more through the meta-object, by the property's name, which a typed call does
        // not exercise.
        QCOMPARE(controller.property("statusText").toString(), text);
    }

    void aNotificationAfterTheControllerIsGoneDoesNothing()
    {
        ScriptedTunnelService manager;
        // The service outlives the controller here. Qt drops a connection when its receiver dies;
        // a handler tied to no receiver would now run on a deleted object. Nothing is compared:
        // getting through the emits is the test.
        delete new VPNController(manager);
        manager.moveTo(TunnelState::connected);
        Q_EMIT manager.failed(ScriptedTunnelService::saying(u"gone"_s));
        Q_EMIT manager.dropped(ScriptedTunnelService::saying(u"gone"_s));
        Q_EMIT manager.connected();
    }

    void loadPreferencesCopiesTheStatusOrTheError()
    {
        ScriptedTunnelService manager;
        VPNController controller(manager);
        manager.currentState = TunnelState::connected;
        manager.loadOutcomes = {u"NetworkManager is not running."_s, std::nullopt};

        QCoro::waitFor(controller.loadPreferences());
        // The service says connected, but a failed load must not copy that.
        QCOMPARE(controller.status(), TunnelState::notSaved);
        QCOMPARE(controller.lastError(), std::optional(u"NetworkManager is not running."_s));

        QCoro::waitFor(controller.loadPreferences());
        QCOMPARE(controller.status(), TunnelState::connected);
        // A load that succeeds updates the status and leaves the earlier message. It takes
        // connect(), or a tunnel that comes up, to clear it.
        QCOMPARE(controller.lastError(), std::optional(u"NetworkManager is not running."_s));
    }

    void applyWritesTheIKEv2Configuration_data()
    {
        QTest::addColumn<QString>("remoteID");
        QTest::addColumn<QString>("remoteIdentifier");
        QTest::newRow("empty: the server") << QString() << u"vpn.example.net"_s;
        // An empty remote ID is replaced by the server, a blank one is not: the single space is
        // not trimmed and reaches the connection unchanged.
        QTest::newRow("one space, as typed") << u" "_s << u" "_s;
        QTest::newRow("given") << u"gw.example.net"_s << u"gw.example.net"_s;
    }

    void applyWritesTheIKEv2Configuration()
    {
        QFETCH(QString, remoteID);
        QFETCH(QString, remoteIdentifier);
        ScriptedTunnelService manager;
        VPNController controller(manager);
        VPNConfig config = alice;
        config.remoteID = remoteID;
        controller.setConfig(config);
        controller.setPassword(u"s3cret pass"_s);
        manager.currentState = TunnelState::disconnected;

        QCoro::waitFor(controller.apply());
        // The second load comes after the save and brings the status back: it is what turns
        // notSaved into the disconnected set above.
        QCOMPARE(manager.calls, QStringList({u"load"_s, u"save"_s, u"load"_s}));
        QCOMPARE(controller.lastError(), std::nullopt);
        QCOMPARE(controller.status(), TunnelState::disconnected);
        QCOMPARE(VPNConfig::load(), config);
        QCOMPARE(storedPassword(manager, u"alice"_s), std::optional(u"s3cret pass"_s));

        QVERIFY(manager.saved);
        const TunnelProfile& profile = *manager.saved;
        QCOMPARE(profile.name, u"KelvraVPN"_s);
        QCOMPARE(profile.server, u"vpn.example.net"_s);
        QCOMPARE(profile.remoteIdentity, remoteIdentifier);
        QCOMPARE(profile.localIdentity, u"alice"_s);
        QCOMPARE(profile.user, u"alice"_s);
        QVERIFY(profile.passwordReference);
        // The connection carries a reference, not the password, and it has to be the one the
        // keyring finds for this user.
        QCOMPARE(profile.passwordReference, referenceFor(manager, u"alice"_s));
    }

    void anEmptyPasswordLeavesTheKeyringAlone()
    {
        ScriptedTunnelService manager;
        // Stored past the controller, as from an earlier session. Unlike save(), this result tests
        // true on success.
        QVERIFY(QCoro::waitFor(PasswordStore::setPassword(u"kept"_s, manager.connectionUuidToBe(),
                                                          u"bob"_s, std::nullopt, keyringStore())));
        const std::optional<QByteArray> before = referenceFor(manager, u"bob"_s);
        VPNController controller(manager);

        controller.setConfig(VPNConfig{u"vpn.example.net"_s, QString(), u"bob"_s});
        QCoro::waitFor(controller.apply());
        QCOMPARE(referenceFor(manager, u"bob"_s), before);
        QCOMPARE(storedPassword(manager, u"bob"_s), std::optional(u"kept"_s));
        // With no password typed, apply() still has to find bob's reference and put it into the
        // connection; leaving it out would cut the connection off from the stored password.
        QCOMPARE(manager.saved->passwordReference, before);

        // Another user name has no password stored: no reference, and bob's stays untouched.
        controller.setConfig(VPNConfig{u"vpn.example.net"_s, QString(), u"carol"_s});
        QCoro::waitFor(controller.apply());
        QCOMPARE(manager.saved->passwordReference, std::nullopt);
        QVERIFY(!controller.hasStoredPassword());
        QCOMPARE(storedPassword(manager, u"bob"_s), std::optional(u"kept"_s));
    }

    // The typed password stays only until the keyring holds it; the controller then knows
    // that the keyring has the password of that user name.
    void aStoredPasswordLeavesTheController()
    {
        ScriptedTunnelService manager;
        VPNController controller(manager);
        controller.setConfig(alice);
        QVERIFY(!controller.hasStoredPassword());
        QSignalSpy passwordChanges(&controller, &VPNController::passwordChanged);
        QSignalSpy storedChanges(&controller, &VPNController::hasStoredPasswordChanged);
        controller.setPassword(u"s3cret"_s);
        QCoro::waitFor(controller.apply());
        QCOMPARE(controller.lastError(), std::nullopt);
        QCOMPARE(storedPassword(manager, alice.username), std::optional(u"s3cret"_s));
        QCOMPARE(controller.property("password").toString(), QString());
        QCOMPARE(passwordChanges.count(), 2); // typed, then let go
        QVERIFY(controller.property("hasStoredPassword").toBool());
        QCOMPARE(storedChanges.count(), 1);

        // Another user name has no password stored; the first one still has.
        controller.setConfig(VPNConfig{alice.server, QString(), u"dave"_s});
        QVERIFY(!controller.hasStoredPassword());
        controller.setConfig(alice);
        QVERIFY(controller.hasStoredPassword());
        // Three changes in all: off to on after the apply, on to off for dave, off to on again for
        // alice. The flag follows the user name in the config without an apply.
        QCOMPARE(storedChanges.count(), 3);
    }

    void theSavedReferenceSaysWhetherAPasswordIsStored_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QByteArray>("reference");
        QTest::addColumn<bool>("stored");
        QTest::newRow("a reference for the profile's user")
            << alice.username << QByteArray("ref") << true;
        QTest::newRow("no reference") << alice.username << QByteArray() << false;
        QTest::newRow("an empty reference") << alice.username << QByteArray("") << false;
        QTest::newRow("a reference for another user") << u"bob"_s << QByteArray("ref") << false;
    }

    // As after a restart: the field is empty, the connection NetworkManager keeps tells.
    void theSavedReferenceSaysWhetherAPasswordIsStored()
    {
        QFETCH(QString, user);
        QFETCH(QByteArray, reference);
        QFETCH(bool, stored);
        QVERIFY(!alice.save());
        ScriptedTunnelService manager;
        TunnelProfile saved;
        saved.user = user;
        // A null QByteArray stands for no reference, while QByteArray("") is not null and becomes
        // a reference that is present but empty. Both must count as nothing stored.
        if (!reference.isNull())
            saved.passwordReference = reference;
        // Put in place before the load, which is where the controller learns of it. The
        // controller's own user is alice from the settings file, so bob's reference does not count
        // for her.
        manager.saved = saved;
        VPNController controller(manager);
        QCoro::waitFor(controller.loadPreferences());
        QCOMPARE(controller.password(), QString());
        QCOMPARE(controller.hasStoredPassword(), stored);
    }

    // After an apply that went through, the next one writes and asks only what changed: an
    // unchanged one neither writes the settings file nor reloads the connection.
    void aRepeatApplyDoesOnlyWhatChanged_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("profileWritten");
        const QStringList reloaded{u"load"_s, u"save"_s, u"load"_s};
        // The connection is still saved, but the load after it is left out, and so is the write to
        // the settings file.
        QTest::newRow("nothing") << u"nothing"_s << QStringList{u"load"_s, u"save"_s} << false;
        // The profile's fields are the same, so the file is left alone, yet the connection is
        // loaded again for the new password.
        QTest::newRow("a new password") << u"password"_s << reloaded << false;
        QTest::newRow("the server") << u"server"_s << reloaded << true;
        // The first apply is refused at the save, so nothing may be taken as already done: the
        // repeat goes through the full sequence, even though the input is the same.
        QTest::newRow("nothing, after an apply that failed") << u"failed"_s << reloaded << true;
    }

    void aRepeatApplyDoesOnlyWhatChanged()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, calls);
        QFETCH(bool, profileWritten);
        ScriptedTunnelService manager;
        manager.uuid = u"7d1e0c2a-96b4-4c1f-8f0e-3b5a7c9d2e61"_s;
        VPNController controller(manager);
        controller.setConfig(alice);
        controller.setPassword(u"first"_s);
        if (change == u"failed")
            manager.saveOutcome = u"refused"_s;
        QCoro::waitFor(controller.apply());
        manager.saveOutcome.reset();
        // Written behind the controller's back: a write of the profile replaces it.
        const VPNConfig elsewhere{u"elsewhere.example.net"_s, QString(), u"eve"_s};
        QVERIFY(!elsewhere.save());
        manager.calls.clear();

        VPNConfig config = alice;
        if (change == u"password")
            controller.setPassword(u"second"_s);
        else if (change == u"server")
            config.server = u"other.example.net"_s;
        controller.setConfig(config);
        QCoro::waitFor(controller.apply());
        QCOMPARE(manager.calls, calls);
        // If the controller wrote its profile, the file holds config; if it did not, the profile
        // planted above is still there. Without that plant, an untouched file and one rewritten
        // with the same values would look alike.
        QCOMPARE(VPNConfig::load(), profileWritten ? config : elsewhere);
        QCOMPARE(manager.saved->server, config.server);
        QCOMPARE(manager.saved->passwordReference, referenceFor(manager, alice.username));
        QCOMPARE(storedPassword(manager, alice.username),
                 std::optional(change == u"password" ? u"second"_s : u"first"_s));
    }

    void theDesktopAgentsItemFollowsEachNewPassword()
    {
        const QString uuid = u"5c0f3e9a-4b7d-4f21-9a57-2f6f3d1c8e40"_s;
        ScriptedTunnelService manager;
        manager.uuid = uuid;
        VPNController controller(manager);
        controller.setConfig(alice);
        for (const QString& password : {u"first"_s, u"second"_s}) {
            controller.setPassword(password);
            QCoro::waitFor(controller.apply());
            QCOMPARE(controller.lastError(), std::nullopt);
            // A list with exactly one entry: the second password must replace the first item, not
            // add another beside it for the same connection.
            QCOMPARE(desktopAgentSecrets(uuid), QStringList{password});
        }
        // An empty field changes nothing.
        controller.setPassword(QString());
        QCoro::waitFor(controller.apply());
        QCOMPARE(desktopAgentSecrets(uuid), QStringList{u"second"_s});
        QCOMPARE(storedPassword(manager, alice.username), std::optional(u"second"_s));
    }

    void saysWhileTheKeyringWaitsForThePerson()
    {
        if (qEnvironmentVariable("KELVRA_KEYRING_PROVIDER") == u"gnome-keyring"_s)
            QSKIP("this provider runs with no display: nobody can be asked");
        ScriptedTunnelService manager;
        manager.uuid = u"0e5c61b2-2f0a-4c43-9b1e-54a1f0e2d7c3"_s;
        VPNController controller(manager);
        controller.setConfig(alice);
        QVERIFY(keyring(u"lock"_s));

        // The person answers the keyring's prompt, and each one after it, a second late.
        QProcess person;
        person.setProcessChannelMode(QProcess::ForwardedChannels);
        // Started before the apply and run as a process of its own, since this thread is inside
        // waitFor() while the prompt is up.
        person.start(qEnvironmentVariable("KELVRA_KEYRING_CONTROL"), {u"answer"_s, u"10"_s});
        QList<bool> waiting;
        // Records the flag's value at each change. The keyring may ask more than once, so the
        // checks below fix the first and the last value and not the number of changes.
        QObject::connect(&controller, &VPNController::keyringWaitingChanged, &controller,
                         [&] { waiting << controller.keyringWaiting(); });
        controller.setPassword(u"behind the prompt"_s);
        QCoro::waitFor(controller.apply());
        person.waitForFinished(30000);

        QCOMPARE(controller.lastError(), std::nullopt);
        QVERIFY(!waiting.isEmpty());
        QCOMPARE(waiting.first(), true);
        QCOMPARE(waiting.last(), false);
        QVERIFY(!controller.keyringWaiting());
        QCOMPARE(storedPassword(manager, alice.username), std::optional(u"behind the prompt"_s));
        QCOMPARE(desktopAgentSecrets(manager.uuid), QStringList{u"behind the prompt"_s});
    }

    void aDismissedPromptEndsTheConnect_data()
    {
        QTest::addColumn<bool>("typed"); // a new password typed, else the stored one in force
        QTest::newRow("new password") << true;
        QTest::newRow("stored password") << false;
    }

    void aDismissedPromptEndsTheConnect()
    {
        QFETCH(bool, typed);
        const QString provider = qEnvironmentVariable("KELVRA_KEYRING_PROVIDER");
        ScriptedTunnelService manager;
        manager.uuid = u"7d3b0a55-0c1e-4f8a-a9d2-6b5e4c3f2a10"_s;
        // Stores a password while the keyring is still open, so that there is one to use and to
        // find unharmed at the end. The pointer lets one row destroy this controller before the
        // locked connect.
        auto first = std::make_unique<VPNController>(manager);
        first->setConfig(alice);
        first->setPassword(u"stored before"_s);
        QCoro::waitFor(first->apply());
        QCOMPARE(first->lastError(), std::nullopt);
        // Without a new password, a repeat connect asks the keyring nothing: the stored one is
        // read at the first connect after a start.
        if (!typed)
            first.reset();
        std::unique_ptr<VPNController> restarted;
        // The new controller stands on the same service, which still has the saved connection, as
        // after a restart of the program.
        if (!typed) {
            restarted = std::make_unique<VPNController>(manager);
            restarted->setConfig(alice);
        }
        VPNController& controller = typed ? *first : *restarted;
        manager.calls.clear();
        QVERIFY(keyring(u"lock"_s));

        // The person says no to every prompt that comes up (gnome-keyring with no display to
        // ask anyone on dismisses its own).
        QProcess person;
        if (provider != u"gnome-keyring"_s) {
            person.setProcessChannelMode(QProcess::ForwardedChannels);
            // bash -c takes the first argument after the script as $0, so "$0" is the path of the
            // control program and need not be quoted into the script.
            person.start(u"bash"_s, {u"-c"_s, u"for i in 1 2 3; do \"$0\" dismiss 4; done"_s,
                                     qEnvironmentVariable("KELVRA_KEYRING_CONTROL")});
        }
        int prompts = 0;
        // Counts changes to true alone, so a prompt that comes and goes is one, not two.
        QObject::connect(&controller, &VPNController::keyringWaitingChanged, &controller, [&] {
            if (controller.keyringWaiting())
                ++prompts;
        });
        if (typed)
            controller.setPassword(u"typed while locked"_s);
        QCoro::waitFor(controller.connect());
        // With a single prompt the loop still has rounds to go, so it is ended rather than waited
        // out.
        person.kill();
        person.waitForFinished(5000);
        // The keyring is brought back before the first comparison, because a failed QCOMPARE()
        // returns at once and would leave it locked for later tests. The result is kept and
        // checked further down; the second try is made if the first fails.
        const bool unlocked = keyring(u"restart"_s) || keyring(u"restart"_s);

        // One refusal ends the connect: the same attempt must not raise a second prompt.
        QCOMPARE(prompts, 1);
        QCOMPARE(
            controller.lastError(),
            std::optional(u"The desktop keyring was not unlocked: its request was dismissed."_s));
        QVERIFY(controller.tunnelFailed());
        QVERIFY(!manager.calls.contains(u"start"_s)); // the tunnel's start would ask again
        QVERIFY(unlocked);
        // The old password is still there; in the first row the one typed while locked must not
        // have replaced it.
        QCOMPARE(storedPassword(manager, alice.username), std::optional(u"stored before"_s));
    }

    void applyStopsAtTheFirstFailure_data()
    {
        // One entry per load, an empty one meaning success. The third row therefore passes the
        // first load and the save and fails at the reload.
        QTest::addColumn<QList<std::optional<QString>>>("loads");
        QTest::addColumn<std::optional<QString>>("save");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("message");
        QTest::newRow("first load")
            << QList<std::optional<QString>>{u"load refused"_s} << std::optional<QString>()
            << QStringList{u"load"_s} << u"load refused"_s;
        QTest::newRow("save") << QList<std::optional<QString>>{std::nullopt}
                              << std::optional(u"save refused"_s)
                              << QStringList{u"load"_s, u"save"_s} << u"save refused"_s;
        QTest::newRow("second load")
            << QList<std::optional<QString>>{std::nullopt, u"reload refused"_s}
            << std::optional<QString>() << QStringList{u"load"_s, u"save"_s, u"load"_s}
            << u"reload refused"_s;
    }

    void applyStopsAtTheFirstFailure()
    {
        QFETCH(QList<std::optional<QString>>, loads);
        QFETCH(std::optional<QString>, save);
        QFETCH(QStringList, calls);
        QFETCH(QString, message);
        ScriptedTunnelService manager;
        manager.loadOutcomes = loads;
        manager.saveOutcome = save;
        manager.currentState = TunnelState::disconnected;
        VPNController controller(manager);
        controller.setConfig(alice);

        QCoro::waitFor(controller.apply());
        QCOMPARE(manager.calls, calls);
        QCOMPARE(controller.lastError(), std::optional(message));
        QCOMPARE(controller.status(), TunnelState::notSaved); // no refresh after a failure
        QCOMPARE(VPNConfig::load(), alice);                   // saved before any system call
        // Just the first row ends after one call, and there nothing may have reached the
        // connection.
        if (calls.size() == 1)
            QVERIFY(!manager.saved);
    }

    void applyReadsTheProfileAnewAtEachStep()
    {
        ScriptedTunnelService manager;
        VPNController controller(manager);
        controller.setConfig(alice);
        bool edited = false;
        manager.duringLoad = [&] {
            // std::exchange() returns the old value, so the first load makes the edit and the
            // second one returns here without repeating it.
            if (std::exchange(edited, true))
                return;
            VPNConfig config = controller.config();
            config.server = u"edited.example.net"_s;
            controller.setConfig(config);
        };
        QCoro::waitFor(controller.apply());
        // The order is: file written with vpn.example.net, first load with the edit, connection
        // saved with edited.example.net. apply() must take the config again after waiting instead
        // of keeping a copy; the remote identity follows, as the remote ID is empty.
        QCOMPARE(manager.saved->server, u"edited.example.net"_s);
        QCOMPARE(manager.saved->remoteIdentity, u"edited.example.net"_s);
        QCOMPARE(VPNConfig::load().server, alice.server); // saved before the edit
    }

    void applyKeepsAnEarlierError()
    {
        ScriptedTunnelService manager;
        manager.loadOutcomes = {u"earlier"_s, std::nullopt};
        VPNController controller(manager);
        controller.setConfig(alice);
        QCoro::waitFor(controller.apply());
        QCoro::waitFor(controller.apply());
        // The first apply ends at its failed load, so the one save belongs to the second. That one
        // succeeds and yet leaves the message, since apply() does not clear it.
        QCOMPARE(manager.calls.count(u"save"_s), 1);
        QCOMPARE(controller.lastError(), std::optional(u"earlier"_s));
    }

    void aPasswordTheKeyringRefusesIsReported()
    {
        ScriptedTunnelService manager;
        VPNController controller(manager);
        controller.setConfig(alice);
        controller.setPassword(u"typed"_s);
        // The keyring is gone for this one apply and is started again before the checks on the
        // outcome, so that a failed check does not take it from the tests after this one.
        QVERIFY(keyring(u"stop"_s));
        QCoro::waitFor(controller.apply());
        // Under load KeePassXC and kwalletd5 now and then fail to come back at the first try.
        QVERIFY(keyring(u"start"_s) || keyring(u"restart"_s));
        QVERIFY(controller.lastError());
        QVERIFY2(controller.lastError()->startsWith(
                     u"The password could not be stored in the keyring: "_s),
                 qPrintable(*controller.lastError()));
        // The field keeps the password for the next try; the rest of the apply still runs.
        QCOMPARE(controller.password(), u"typed"_s);
        QVERIFY(!controller.hasStoredPassword());
        QCOMPARE(manager.calls, QStringList({u"load"_s, u"save"_s, u"load"_s}));
    }

    void aProfileTheSettingsFileRefusesIsReported()
    {
        ScriptedTunnelService manager;
        VPNController controller(manager);
        controller.setConfig(alice);
        const QString file = SettingsStore().fileName();
        {
            // The block limits this object to the one apply; the next init() has to be able to
            // write the file again.
            const ReadOnlyDirectory locked(QFileInfo(file).absolutePath());
            QCoro::waitFor(controller.apply());
        }
        QCOMPARE(
            controller.lastError(),
            std::optional(
                u"The profile could not be saved: the settings file %1 cannot be written (Permission denied)"_s
                    .arg(file)));
        // The system still gets the profile.
        QCOMPARE(manager.calls, QStringList({u"load"_s, u"save"_s, u"load"_s}));
        // Unlike a refused load or save of the connection, a failed write of the settings file
        // does not stop the apply.
        QCOMPARE(manager.saved->server, alice.server);
    }

    void connect_data()
    {
        QTest::addColumn<std::optional<QString>>("save");
        QTest::addColumn<std::optional<QString>>("start");
        QTest::addColumn<std::optional<QString>>("message");
        QTest::newRow("all well") << std::optional<QString>() << std::optional<QString>()
                                  << std::optional<QString>();
        // A refused save ends the apply but not the connect: the start is still tried, and its
        // success does not wipe the save's message.
        QTest::newRow("save refused, start tried")
            << std::optional(u"save refused"_s) << std::optional<QString>()
            << std::optional(u"save refused"_s);
        QTest::newRow("the start's failure replaces the save's")
            << std::optional(u"save refused"_s) << std::optional(u"start refused"_s)
            << std::optional(u"start refused"_s);
        QTest::newRow("start refused")
            << std::optional<QString>() << std::optional(u"start refused"_s)
            << std::optional(u"start refused"_s);
    }

    // As a member named connect, this slot hides QObject::connect() inside the class; the other
    // tests therefore write QObject::connect() in full.
    void connect()
    {
        QFETCH(std::optional<QString>, save);
        QFETCH(std::optional<QString>, start);
        QFETCH(std::optional<QString>, message);
        ScriptedTunnelService manager;
        manager.loadOutcomes = {u"old failure"_s, std::nullopt};
        VPNController controller(manager);
        controller.setConfig(alice);
        // Fails by the first entry above and leaves "old failure" as the message, which connect()
        // must then clear. The calls it made are dropped next.
        QCoro::waitFor(controller.loadPreferences());
        manager.calls.clear();
        manager.saveOutcome = save;
        manager.startOutcome = start;

        // The old message is gone before anything else happens.
        std::optional<QString> seenDuringLoad = u"(not loaded)"_s;
        // Looks at the message from within connect(), while it loads. The starting value differs
        // from nullopt, so the check below also fails if no load takes place.
        manager.duringLoad = [&] {
            seenDuringLoad = controller.lastError();
        };
        QCoro::waitFor(controller.connect());
        QCOMPARE(seenDuringLoad, std::nullopt);
        QCOMPARE(manager.calls.last(), u"start"_s);
        QCOMPARE(controller.lastError(), message);
    }

    // Calls made in one tick: only the last action takes effect, and the password is stored
    // once whatever the number of presses.
    void theLatestActionWins_data()
    {
        QTest::addColumn<QString>("actions"); // c: connect(), d: disconnect()
        QTest::addColumn<int>("starts");
        QTest::newRow("connect, disconnect") << u"cd"_s << 0;
        QTest::newRow("disconnect, connect") << u"dc"_s << 1;
        QTest::newRow("five connects") << u"ccccc"_s << 1;
    }

    void theLatestActionWins()
    {
        QFETCH(QString, actions);
        QFETCH(int, starts);
        ScriptedTunnelService manager;
        VPNController controller(manager);
        controller.setConfig(alice);
        controller.setPassword(u"typed"_s);
        // The tasks are kept and waited for after the last press. The loop itself runs no events
        // between the presses, so the calls come in one tick; disconnect() gives no task to wait
        // for.
        std::vector<QCoro::Task<>> pressed;
        for (QChar action : actions) {
            if (action == u'c')
                pressed.push_back(controller.connect());
            else
                controller.disconnect();
        }
        for (QCoro::Task<>& press : pressed)
            QCoro::waitFor(std::move(press));
        // "cd" gives no start because the later disconnect() overrules the connect(); "dc" gives
        // one; five connects are merged into one start.
        QCOMPARE(manager.calls.count(u"start"_s), starts);
        QCOMPARE(controller.lastError(), std::nullopt);
        // Holds for "cd" too: the overruled connect() still stores the password and saves its
        // reference in the connection.
        QCOMPARE(storedPassword(manager, alice.username), std::optional(u"typed"_s));
        QCOMPARE(manager.saved->passwordReference, referenceFor(manager, alice.username));
    }

    void aKeyringFailureKeepsTheReferenceAndItsMessage()
    {
        ScriptedTunnelService manager;
        TunnelProfile saved;
        saved.user = alice.username;
        // Made up here, not obtained from the keyring. It has to be in the connection afterwards,
        // so a failed store must not blank or replace it.
        saved.passwordReference = "reference-in-the-connection";
        manager.saved = saved;
        VPNController controller(manager);
        controller.setConfig(alice);
        controller.setPassword(u"typed"_s);
        QVERIFY(keyring(u"stop"_s));
        QCoro::waitFor(controller.connect());
        // A later failure about the missing password. The keyring's message names the cause and
        // must not be replaced by this one.
        Q_EMIT manager.failed(ScriptedTunnelService::saying(u"No password was available."_s));
        // Under load KeePassXC and kwalletd5 now and then fail to come back at the first try.
        QVERIFY(keyring(u"start"_s) || keyring(u"restart"_s));
        QCOMPARE(manager.saved->passwordReference,
                 std::optional(QByteArray("reference-in-the-connection")));
        QVERIFY2(controller.lastError() &&
                     controller.lastError()->startsWith(u"The password could not be stored"_s),
                 qPrintable(controller.lastError().value_or(QString())));
    }

    void disconnectLeavesTheErrorAlone()
    {
        ScriptedTunnelService manager;
        manager.loadOutcomes = {u"kept"_s};
        VPNController controller(manager);
        QCoro::waitFor(controller.loadPreferences());
        controller.disconnect();
        // disconnect() is no task: the stop has been asked for by the time it returns, with no
        // event loop in between.
        QCOMPARE(manager.calls.last(), u"stop"_s);
        QCOMPARE(controller.lastError(), std::optional(u"kept"_s));
    }

    void aFailedTunnelSaysWhy()
    {
        ScriptedTunnelService manager;
        VPNController controller(manager);
        Q_EMIT manager.failed(
            ScriptedTunnelService::saying(u"The VPN server refused the login."_s));
        QCOMPARE(controller.lastError(), std::optional(u"The VPN server refused the login."_s));
        QCOMPARE(controller.property("lastError").toString(),
                 u"The VPN server refused the login."_s);

        // The error stays until a tunnel is up, whoever started it.
        for (const TunnelState status : {TunnelState::connecting, TunnelState::disconnected})
            manager.moveTo(status);
        QVERIFY(controller.lastError());
        QSignalSpy cleared(&controller, &VPNController::lastErrorChanged);
        manager.moveTo(TunnelState::connected);
        Q_EMIT manager.connected();
        QCOMPARE(controller.lastError(), std::nullopt);
        // The tunnel is reported up twice, by the status and by the signal, but the message
        // changes once.
        QCOMPARE(cleared.size(), 1);
    }

    // What the controller tells of each way a tunnel or a connect ends: the event with its
    // sentence, and whether it counts as a failure (the tray's red icon).
    void theTunnelsEndsAreTold_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("event"); // "failed: …", "dropped: …" or empty
        QTest::addColumn<bool>("failure");

        const QString refused =
            u"The VPN server refused the login. Check the user name and the password."_s;
        QTest::newRow("NetworkManager gives up on a connect")
            << u"failed 10"_s << u"failed: "_s + refused << true;
        QTest::newRow("a tunnel that was up drops")
            << u"dropped 3"_s << u"dropped: The network connection under the VPN went down."_s
            << true;
        QTest::newRow("the plugin's failure when NetworkManager knows no more")
            << u"failed 0, plugin 1"_s
            << u"failed: The VPN server could not be reached, or it could not be verified."_s
            << true;
        // Sent below with code 9, the no-secrets reason, as is the keyring row. The cause decides
        // the sentence, so the code's own text does not appear.
        QTest::newRow("no request reached the agent")
            << u"still closing"_s
            << u"failed: The previous VPN tunnel is still being closed. Try again in a few "
               u"minutes."_s
            << true;
        QTest::newRow("the keyring could not give the password")
            << u"keyring"_s << u"failed: The keyring could not give the VPN password: locked"_s
            << true;
        // No signal of the service is emitted for this row: connect() itself has to report the
        // refusal from the start.
        QTest::newRow("a start refused at once")
            << u"start refused"_s << u"failed: No network to run over."_s << true;
        QTest::newRow("taken down by the user") << u"disconnected"_s << QString() << false;
        // The save is refused, but the tunnel comes up, so there is neither an event nor a
        // failure.
        QTest::newRow("an apply error, the tunnel up after all")
            << u"save refused"_s << QString() << false;
        QTest::newRow("the connection deleted elsewhere, nothing active")
            << u"removed"_s << QString() << false;
    }

    void theTunnelsEndsAreTold()
    {
        QFETCH(QString, what);
        QFETCH(QString, event);
        QFETCH(bool, failure);
        ScriptedTunnelService manager;
        VPNController controller(manager);
        controller.setConfig(alice);
        QStringList events;
        QObject::connect(&controller, &VPNController::connectFailed, &controller,
                         [&](const QString& message) { events << u"failed: "_s + message; });
        QObject::connect(&controller, &VPNController::tunnelDropped, &controller,
                         [&](const QString& message) { events << u"dropped: "_s + message; });
        const auto reason = [](TunnelReason::Cause cause, unsigned code,
                               std::optional<unsigned> plugin, const QString& detail) {
            return TunnelReason{cause, code, plugin, detail};
        };
        using Cause = TunnelReason::Cause;
        // These outcomes shape the connect and have to be set before it; the signals are emitted
        // after it, as they concern a tunnel already asked for.
        if (what == u"start refused")
            manager.startOutcome = u"No network to run over."_s;
        if (what == u"save refused")
            manager.saveOutcome = u"Saving was refused."_s;
        QCoro::waitFor(controller.connect());
        if (what == u"failed 10")
            Q_EMIT manager.failed(reason(Cause::networkManager, 10, std::nullopt, QString()));
        else if (what == u"dropped 3")
            Q_EMIT manager.dropped(reason(Cause::networkManager, 3, std::nullopt, QString()));
        else if (what == u"failed 0, plugin 1")
            Q_EMIT manager.failed(reason(Cause::networkManager, 0, 1u, QString()));
        else if (what == u"still closing")
            Q_EMIT manager.failed(reason(Cause::previousTunnelClosing, 9, std::nullopt, QString()));
        else if (what == u"keyring")
            Q_EMIT manager.failed(reason(Cause::keyringFailed, 9, std::nullopt, u"locked"_s));
        else if (what == u"disconnected")
            Q_EMIT manager.disconnected(true);
        else if (what == u"save refused")
            Q_EMIT manager.connected();
        else if (what == u"removed")
            Q_EMIT manager.connectionRemoved();

        QCOMPARE(events, event.isEmpty() ? QStringList() : QStringList{event});
        QCOMPARE(controller.tunnelFailed(), failure);
        if (what == u"removed")
            QCOMPARE(controller.lastError(),
                     std::optional(u"The VPN profile was removed from NetworkManager."_s));
        // The next connect starts afresh.
        manager.startOutcome.reset();
        // The start goes through now, since its outcome was reset, and the failure mark must be
        // gone even though no tunnel has been reported up yet.
        QCoro::waitFor(controller.connect());
        QVERIFY(!controller.tunnelFailed());
    }
};

QTEST_GUILESS_MAIN(TestVPNController)
#include "test_vpn_controller.moc"
