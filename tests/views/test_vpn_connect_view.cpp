// The connection screen's real QML over a controller on the scripted VPN service, with a real
// keyring (tools/with-secret-service).

#include "screen_fixture.h"
#include "vpn/scripted_tunnel_service.h"
#include "vpn_controller.h"

#include "test_support.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlExtensionPlugin>

#include <QCoroTask>

// The QML module is linked in statically. Without this reference its plugin would not be
// registered, and the screen's types would not be found.
Q_IMPORT_QML_PLUGIN(KelvraPlugin)

using namespace kelvra;
using namespace Qt::StringLiterals;

namespace {

// The middle value, the remote ID, is empty on purpose: a profile counts as complete without it.
const VPNConfig complete{u"vpn.example.net"_s, QString(), u"alice"_s};

// The screen over its own controller and scripted service.
struct ConnectScreen
{
    // The order of the members matters. The controller is built on the service and the screen on
    // the controller, so they are destroyed the other way round and the QML never outlives what it
    // is bound to.
    ScriptedTunnelService manager;
    VPNController controller{manager};
    ScreenFixture screen;

    ConnectScreen(const VPNConfig& config = complete,
                  TunnelState system = TunnelState::disconnected)
    {
        // State and profile are set before the QML loads, so the screen comes up with them and
        // does not have to follow a later change.
        manager.currentState = system;
        controller.setConfig(config);
        screen.load(u"VPNConnectView"_s, {{u"vpn"_s, QVariant::fromValue(&controller)}});
        // The load started when the screen came up.
        QTest::qWait(20);
    }

    QQuickItem* item(const QString& name) const { return screen.item(name); }
    // isVisible() also takes the parents into account, so an item inside a hidden section counts
    // as not shown.
    bool shows(const QString& name) const { return item(name)->isVisible(); }
    // The text field inside a labelled field.
    QQuickItem* field(const QString& name) const { return findItem(item(name), u"field"_s); }
    // Goes through the property system because the QML types have no C++ class here. A property
    // that does not exist would give an invalid colour, not an error.
    QColor colour(const QString& name, const char* property = "color") const
    {
        return item(name)->property(property).value<QColor>();
    }
    // The status colours, such as green and orange, are properties of the controls item and not of
    // the theme.
    QColor viewColour(const char* name) const
    {
        return screen.item(u"tunnelControls"_s)->property(name).value<QColor>();
    }
};

} // namespace

// Each test builds its own ConnectScreen, works it by mouse and keyboard or by signals from the
// scripted service, and then checks both what the screen shows and what manager.calls recorded.
// The order of those calls is the contract with the service, so many tests clear the list just
// before the step they look at.
class TestVPNConnectView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QAccessible::setActive(true); }
    // Storing an empty profile wipes what an earlier test saved. The save functions give a true
    // value on failure, so the negation means it worked.
    void init() { QVERIFY(!VPNConfig().save()); }

    void theButtonsFollowTheProfileAndTheStatus_data()
    {
        QTest::addColumn<VPNConfig>("config");
        // The numbers are TunnelState values: 0 not configured, 1 disconnected, 2 connecting, 3
        // connected, 4 reasserting, 5 disconnecting.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("canToggle");
        QTest::addColumn<bool>("canSave");
        QTest::addColumn<bool>("spinner");
        QTest::addColumn<QString>("dot");

        const VPNConfig empty;
        // Blanks and tabs alone count as empty, for the server as for the user name, so neither
        // Connect nor Save is offered.
        const VPNConfig blankServer{u" \t "_s, QString(), u"alice"_s};
        const VPNConfig blankUser{u"vpn.example.net"_s, QString(), u"  "_s};
        QTest::newRow("empty profile")
            << empty << 0 << u"Connect"_s << false << false << false << u"dimText"_s;
        QTest::newRow("server of blanks")
            << blankServer << 1 << u"Connect"_s << false << false << false << u"dimText"_s;
        QTest::newRow("user name of blanks")
            << blankUser << 1 << u"Connect"_s << false << false << false << u"dimText"_s;
        // A tunnel on its way up can be cancelled.
        QTest::newRow("connecting")
            << complete << 2 << u"Disconnect"_s << true << true << true << u"orange"_s;
        QTest::newRow("reasserting")
            << complete << 4 << u"Disconnect"_s << true << true << true << u"orange"_s;
        // On its way down the tunnel cannot be toggled, so Connect shows but is disabled. Saving
        // the profile is still possible.
        QTest::newRow("disconnecting")
            << complete << 5 << u"Connect"_s << false << true << true << u"orange"_s;
        QTest::newRow("connected")
            << complete << 3 << u"Disconnect"_s << true << true << false << u"green"_s;
        QTest::newRow("disconnected")
            << complete << 1 << u"Connect"_s << true << true << false << u"dimText"_s;
        QTest::newRow("not configured")
            << complete << 0 << u"Connect"_s << true << true << false << u"dimText"_s;
        // 9 is none of the named states. The screen must then look as it does when disconnected
        // and stay usable.
        QTest::newRow("unknown status")
            << complete << 9 << u"Connect"_s << true << true << false << u"dimText"_s;
    }

    void theButtonsFollowTheProfileAndTheStatus()
    {
        QFETCH(VPNConfig, config);
        QFETCH(int, status);
        QFETCH(QString, button);
        QFETCH(bool, canToggle);
        QFETCH(bool, canSave);
        QFETCH(bool, spinner);
        QFETCH(QString, dot);

        ConnectScreen screen(config);
        // The state changes after the screen is up, so this also tests that the bindings follow
        // the controller.
        screen.manager.moveTo(static_cast<TunnelState>(status));

        // Connect and Disconnect are two buttons; one shows.
        const bool offersDisconnect = button == u"Disconnect"_s;
        // Picks the button that should show for this row. The checks below then apply to that one,
        // and the other has to be hidden.
        QQuickItem* connect =
            screen.item(offersDisconnect ? u"disconnectButton"_s : u"connectButton"_s);
        QVERIFY(connect->isVisible());
        QVERIFY(!screen.item(offersDisconnect ? u"connectButton"_s : u"disconnectButton"_s)
                     ->isVisible());
        QCOMPARE(text(connect), button);
        QCOMPARE(connect->isEnabled(), canToggle);
        QCOMPARE(screen.item(u"saveButton"_s)->isEnabled(), canSave);
        QCOMPARE(screen.item(u"busyIndicator"_s)->isVisible(), spinner);
        // Compared with the controller's own text, so the wording is not fixed here, only that the
        // screen passes it on.
        QCOMPARE(text(screen.item(u"statusText"_s)), screen.controller.statusText());

        // dimText is looked up in the theme. The other names in the table are properties of the
        // view.
        const QColor expected = dot == u"dimText"_s ? screen.screen.themeColour("dimText")
                                                    : screen.viewColour(dot.toLatin1().constData());
        QCOMPARE(screen.colour(u"statusDot"_s), expected);
        QCOMPARE(screen.item(u"statusDot"_s)->size(), QSizeF(12, 12));

        // Red to take the tunnel down, the accent otherwise; grey while disabled.
        const QColor fill = findItem(connect, u"fill"_s)->property("color").value<QColor>();
        // For a disabled button the test only asks that the fill is not the accent, so the exact
        // grey can change freely.
        if (canToggle)
            QCOMPARE(fill, screen.screen.themeColour(offersDisconnect ? "destructive" : "accent"));
        else
            QVERIFY(fill != screen.screen.themeColour("accent"));
    }

    void theStartShowsNotConfiguredAndLoads()
    {
        ConnectScreen screen(VPNConfig{}, TunnelState::notSaved);
        QCOMPARE(text(screen.item(u"statusText"_s)), u"Not configured"_s);
        QCOMPARE(text(screen.item(u"screenTitle"_s)), u"Connection"_s);
        // The load is started by the screen itself and runs asynchronously, so the test polls for
        // it.
        QTRY_VERIFY(screen.manager.calls.contains(u"load"_s));
        QCOMPARE(text(screen.item(u"footnote"_s)),
                 u"Requires NetworkManager with the strongSwan plugin and a reachable IKEv2 "
                 "server. The password is stored in the keyring, not in app preferences."_s);
    }

    void theErrorSectionShowsExactlyWhileThereIsAnError()
    {
        ConnectScreen screen;
        QQuickItem* section = screen.item(u"lastErrorSection"_s);
        QVERIFY(!section->isVisible());

        // The signal is handled directly, so the section can be checked on the next line without
        // waiting.
        Q_EMIT screen.manager.failed(ScriptedTunnelService::saying(QString()));
        QVERIFY(section->isVisible()); // an empty message still shows it
        QCOMPARE(text(screen.item(u"lastErrorText"_s)), QString());

        Q_EMIT screen.manager.failed(
            ScriptedTunnelService::saying(u"The VPN server refused the login."_s));
        QCOMPARE(text(screen.item(u"lastErrorText"_s)), u"The VPN server refused the login."_s);
        QCOMPARE(screen.colour(u"lastErrorText"_s), screen.screen.themeColour("errorText"));

        // Connect clears it before anything else; the start here fails anew.
        screen.manager.startOutcome = u"Could not find source connection."_s;
        screen.screen.click(screen.item(u"connectButton"_s));
        QTRY_COMPARE(text(screen.item(u"lastErrorText"_s)), u"Could not find source connection."_s);
        QVERIFY(section->isVisible());
    }

    // The doctor runs from the last error: its checks show as rows, and the report for a
    // support ticket masks the user and the server unless asked, and never holds the password.
    void aFailedConnectOffersTheDiagnosis()
    {
        // On loopback: the checks of the server send nothing beyond this machine.
        ConnectScreen screen(VPNConfig{u"127.0.0.1"_s, QString(), u"alice-diagnosed"_s});
        // The password is set only so that the reports below can be searched for it.
        screen.controller.setPassword(u"typed-Secret-123"_s);
        Q_EMIT screen.manager.failed(
            ScriptedTunnelService::saying(u"The VPN server did not answer in time."_s));
        QVERIFY(screen.shows(u"diagnoseFailureButton"_s));
        // There is no report to copy until the checks have run.
        QVERIFY(!screen.shows(u"copyReportButton"_s));
        screen.screen.click(screen.item(u"diagnoseFailureButton"_s));
        // The checks really run here, so they get far more time than the usual wait.
        QTRY_VERIFY_WITH_TIMEOUT(screen.shows(u"copyReportButton"_s), 15000);
        QVERIFY(!text(screen.item(u"diagnosisSummary"_s)).isEmpty());
        const QList<QQuickItem*> rows =
            findItems(screen.item(u"diagnosisSection"_s), u"diagnosisRow"_s);
        QVERIFY(rows.size() > 5);
        for (QQuickItem* row : std::as_const(rows))
            QVERIFY(!row->property("mark").toString().isEmpty());

        // Below the fold of the test's window: pressed as the keyboard would.
        const auto press = [&screen](const QString& name) {
            // toggle flips the checked state and clicked runs the handler, without needing the
            // item inside the window. A failing QVERIFY in this lambda leaves only the lambda: the
            // failure is recorded, but the test goes on.
            QVERIFY(QMetaObject::invokeMethod(screen.item(name), "toggle"));
            QVERIFY(QMetaObject::invokeMethod(screen.item(name), "clicked"));
        };
        QClipboard* clipboard = QGuiApplication::clipboard();
        press(u"copyReportButton"_s);
        const QString masked = clipboard->text();
        // The placeholder must be there as well, which shows that the user was masked and not just
        // left out.
        QVERIFY(masked.contains(u"<user>"_s));
        QVERIFY(!masked.contains(u"alice-diagnosed"_s));
        QVERIFY(!masked.contains(u"typed-Secret-123"_s));
        // With the details switched on, copying again replaces the clipboard text. Now the user
        // name is in it, but the password still is not.
        press(u"includeServerDetails"_s);
        press(u"copyReportButton"_s);
        const QString detailed = clipboard->text();
        QVERIFY(detailed.contains(u"alice-diagnosed"_s));
        QVERIFY(!detailed.contains(u"typed-Secret-123"_s));
    }

    void typingWritesIntoTheControllerAtOnce()
    {
        ConnectScreen screen(VPNConfig{});
        QVERIFY(!screen.item(u"saveButton"_s)->isEnabled());

        screen.screen.type(screen.field(u"serverField"_s), u"vpn.example"_s);
        // Checked without waiting: each key must reach the controller at once, not when the field
        // loses focus.
        QCOMPARE(screen.controller.config().server, u"vpn.example"_s);
        screen.screen.type(screen.field(u"usernameField"_s), u"b"_s);
        QCOMPARE(screen.controller.config().username, u"b"_s);
        // The server and one letter of a user name are enough to save, while the remote ID is
        // still empty.
        QVERIFY(screen.item(u"saveButton"_s)->isEnabled()); // follows at once
        // A single blank is kept as typed. The field does not trim or drop it.
        screen.screen.type(screen.field(u"remoteIDField"_s), u" "_s);
        QCOMPARE(screen.controller.config().remoteID, u" "_s);

        QQuickItem* password = screen.field(u"passwordField"_s);
        QCOMPARE(password->property("echoMode").toInt(), 2); // TextInput.Password
        screen.screen.type(password, u"pw"_s);
        QCOMPARE(screen.controller.password(), u"pw"_s);
        // displayText is what the field draws, so it must hold the mask and not the typed letters.
        QCOMPARE(password->property("displayText").toString().contains(u"pw"_s), false);
    }

    void enterInThePasswordFieldSaves()
    {
        ConnectScreen screen;
        // Drops the load made when the screen came up, so the list below holds only what Enter
        // causes.
        screen.manager.calls.clear();
        QQuickItem* password = screen.field(u"passwordField"_s);
        screen.screen.type(password, u"pw"_s);
        // The key goes to the window, which passes it to the item with focus. Typing has just left
        // that on the password field.
        QTest::keyClick(screen.screen.window(), Qt::Key_Return);
        // Saving loads the connection, saves it and loads it again. There is no start, so Enter
        // does not connect.
        QTRY_COMPARE(screen.manager.calls, QStringList({u"load"_s, u"save"_s, u"load"_s}));
        QVERIFY(!screen.manager.calls.contains(u"start"_s));

        // Not with an incomplete profile.
        screen.controller.setConfig(VPNConfig{});
        screen.manager.calls.clear();
        QTest::keyClick(screen.screen.window(), Qt::Key_Return);
        // A call that must not happen cannot be waited for, so the test allows 50 ms for a wrong
        // one to turn up.
        QTest::qWait(50);
        QVERIFY(screen.manager.calls.isEmpty());
    }

    // Once the keyring holds the password, the field lets it go and says where it is; after a
    // restart the saved connection's reference says so.
    void aStoredPasswordLeavesTheFieldEmpty_data()
    {
        QTest::addColumn<bool>("restart");
        QTest::newRow("typed and saved") << false;
        QTest::newRow("after a restart") << true;
    }

    void aStoredPasswordLeavesTheFieldEmpty()
    {
        QFETCH(bool, restart);
        ConnectScreen screen;
        QQuickItem* password = screen.field(u"passwordField"_s);
        // Nothing is stored yet, so the field must not claim that it is. This also makes the later
        // check of the same text meaningful.
        QCOMPARE(password->property("placeholderText").toString(), QString());
        // A restart is played by giving the service a saved profile with a password reference and
        // loading it again. No password is typed on this path, so the reference alone must bring
        // up the note.
        if (restart) {
            TunnelProfile saved;
            saved.user = complete.username;
            saved.passwordReference = "reference";
            screen.manager.saved = saved;
            QCoro::waitFor(screen.controller.loadPreferences());
        } else {
            screen.screen.type(password, u"pw"_s);
            QTest::keyClick(screen.screen.window(), Qt::Key_Return);
            // The controller forgets the typed password once it is saved, which is what empties
            // the field.
            QTRY_COMPARE(screen.controller.password(), QString());
        }
        QCOMPARE(password->property("text").toString(), QString());
        QCOMPARE(password->property("placeholderText").toString(), u"Stored in the keyring"_s);
        // The password of another user name is not stored.
        screen.screen.type(screen.field(u"usernameField"_s), u"b"_s);
        QCOMPARE(password->property("placeholderText").toString(), QString());
    }

    // A wrong field stops Save and Connect before NetworkManager sees anything, and says what
    // is wrong at the field until it is put right.
    void aWrongFieldIsShownAtItsPlaceAndStopsSaving()
    {
        // The fault is the single blank before the address. The profile is otherwise filled in, so
        // both buttons are enabled and can be pressed.
        ConnectScreen screen(VPNConfig{u" vpn.test"_s, QString(), u"alice"_s});
        screen.manager.calls.clear();
        QVERIFY(!screen.shows(u"serverError"_s)); // not before a press
        // Both buttons must stop at the check. Even "load" may not be called, and only the field
        // at fault gets a message.
        for (const char* button : {"saveButton", "connectButton"}) {
            screen.screen.click(screen.item(QString::fromLatin1(button)));
            QTest::qWait(50);
            QVERIFY(screen.manager.calls.isEmpty());
            QVERIFY(screen.shows(u"serverError"_s));
            QCOMPARE(text(screen.item(u"serverError"_s)),
                     u"The server address must not contain spaces."_s);
            QVERIFY(!screen.shows(u"usernameError"_s));
        }

        QQuickItem* server = screen.field(u"serverField"_s);
        // Empties the field first, so that the typed address is the whole value and the leading
        // blank is gone.
        server->setProperty("text", QString());
        screen.screen.type(server, u"vpn.test"_s);
        // The message goes as soon as the text is right, without another press.
        QVERIFY(!screen.shows(u"serverError"_s));
        screen.screen.click(screen.item(u"saveButton"_s));
        QTRY_VERIFY(screen.manager.calls.contains(u"save"_s));
    }

    void theButtonDecidesFromTheStatusWhenPressed()
    {
        ConnectScreen screen;
        // Waits for the first load, so that it cannot land in the list after the clear below.
        QTRY_VERIFY(screen.manager.calls.contains(u"load"_s));

        screen.manager.moveTo(TunnelState::connected);
        // Leaves an earlier error in place, so that the two buttons can be told apart: Disconnect
        // keeps it and Connect clears it.
        Q_EMIT screen.manager.dropped(ScriptedTunnelService::saying(u"old"_s));
        screen.manager.calls.clear();
        screen.screen.click(screen.item(u"disconnectButton"_s));
        // The stop is called within the click, so it is compared without polling.
        QCOMPARE(screen.manager.calls, QStringList{u"stop"_s});
        QCOMPARE(screen.controller.lastError(), std::optional(u"old"_s));

        screen.manager.moveTo(TunnelState::disconnected);
        screen.manager.calls.clear();
        screen.screen.click(screen.item(u"connectButton"_s));
        // Connect applies the profile before it starts: load, save, load, and then start.
        QTRY_COMPARE(screen.manager.calls,
                     QStringList({u"load"_s, u"save"_s, u"load"_s, u"start"_s}));
        QCOMPARE(screen.controller.lastError(), std::nullopt);

        // Save only applies, and keeps an earlier message.
        Q_EMIT screen.manager.failed(ScriptedTunnelService::saying(u"kept"_s));
        screen.manager.calls.clear();
        screen.screen.click(screen.item(u"saveButton"_s));
        // The same steps as for Connect, but without the start at the end.
        QTRY_COMPARE(screen.manager.calls, QStringList({u"load"_s, u"save"_s, u"load"_s}));
        QCOMPARE(screen.controller.lastError(), std::optional(u"kept"_s));
    }

    void theSleepSwitchIsStoredAtOnce()
    {
        // Makes the stored value known, whatever an earlier run left behind.
        QVERIFY(!VPNConfig::saveDisconnectOnSleep(false));
        {
            // The inner block destroys this screen before the next one is built, so the second can
            // know the setting only from storage.
            ConnectScreen screen;
            QQuickItem* toggle = screen.item(u"disconnectOnSleepSwitch"_s);
            QCOMPARE(accessibleName(toggle), u"Disconnect when the computer sleeps"_s);
            QVERIFY(!toggle->property("checked").toBool());
            screen.screen.click(toggle);
            QVERIFY(screen.controller.disconnectOnSleep());
            QVERIFY(VPNConfig::loadDisconnectOnSleep());
            // The switch is a setting of the app, so flipping it must not write the connection.
            QVERIFY(screen.manager.calls.indexOf(u"save"_s) < 0);
        }
        // The next start shows what is stored.
        ConnectScreen screen;
        QVERIFY(screen.item(u"disconnectOnSleepSwitch"_s)->property("checked").toBool());
        // Clicking again checks the way back and leaves the stored value off.
        screen.screen.click(screen.item(u"disconnectOnSleepSwitch"_s));
        QVERIFY(!VPNConfig::loadDisconnectOnSleep());
    }

    // With accessibility on before the screen is built, as under a screen reader.
    void screenReadersGetNamesStatesAndActions()
    {
        ConnectScreen screen(VPNConfig{});
        QCOMPARE(accessibleName(screen.field(u"serverField"_s)), u"Server address"_s);
        QCOMPARE(accessibleName(screen.field(u"remoteIDField"_s)), u"Remote ID (optional)"_s);
        QCOMPARE(accessibleName(screen.field(u"usernameField"_s)), u"Username"_s);
        // These names may vary with the state, so the test asks only that there is one.
        for (const QString& name : {u"connectButton"_s, u"saveButton"_s, u"statusText"_s})
            QVERIFY2(!accessibleName(screen.item(name)).isEmpty(), qPrintable(name));

        // The password field: its name, and only its mask, through every interface.
        QQuickItem* passwordField = screen.field(u"passwordField"_s);
        screen.screen.type(passwordField, u"s3cret"_s);
        QAccessibleInterface* password = QAccessible::queryAccessibleInterface(passwordField);
        // This flag is how a screen reader learns that the field holds a password.
        QVERIFY(password->state().passwordEdit);
        QCOMPARE(password->text(QAccessible::Name), u"Password"_s);
        QAccessibleTextInterface* text = password->textInterface();
        QVERIFY(text);
        // The length may be known: "s3cret" has six characters, and so has the mask.
        QCOMPARE(text->characterCount(), 6);
        const QString mask = text->text(0, text->characterCount());
        // Builds six copies of the first character and compares, so every position must show the
        // same mask character. The next check rules out that this is the first letter itself.
        QCOMPARE(mask, QString(6, mask.at(0)));
        QVERIFY(mask.at(0) != u's');
        // The typed text could also slip out through a name, description, value or help text, so
        // each of them is searched.
        for (const auto type :
             {QAccessible::Name, QAccessible::Description, QAccessible::Value, QAccessible::Help})
            QVERIFY(!password->text(type).contains(u"s3cret"_s));

        // Disabled buttons say so; Press presses an enabled one, and only that.
        QAccessibleInterface* save =
            QAccessible::queryAccessibleInterface(screen.item(u"saveButton"_s));
        QAccessibleInterface* connect =
            QAccessible::queryAccessibleInterface(screen.item(u"connectButton"_s));
        QVERIFY(save->state().disabled);
        QVERIFY(connect->state().disabled);
        screen.manager.calls.clear();
        // Acting through the interface goes past the mouse, so the disabled state has to be
        // respected here as well.
        save->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTest::qWait(50);
        QVERIFY(screen.manager.calls.isEmpty());

        // With a complete profile the same interface must report the new state, since a screen
        // reader keeps hold of it.
        screen.controller.setConfig(complete);
        QVERIFY(!save->state().disabled);
        QVERIFY(save->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::pressAction()));
        save->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // The press does what a click on Save does, with the same three calls and no start.
        QTRY_COMPARE(screen.manager.calls, QStringList({u"load"_s, u"save"_s, u"load"_s}));
        // The last load is still suspended: let the apply end before the screen goes.
        QTest::qWait(200);
    }
};

// Each of the two test classes has its own main function, so they are built as separate programs.
QTEST_MAIN(TestVPNConnectView)
#include "test_vpn_connect_view.moc"
