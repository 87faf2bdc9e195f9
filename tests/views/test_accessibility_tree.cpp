// The main window as a screen reader meets it: Qt's real AT-SPI bridge, switched on before the
// window is built, on a private accessibility bus (tools/with-accessibility-bus), read and
// driven by a separate AT-SPI client process (atspi_client.py) while the window runs here.

#include "window_fixture.h"

#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQmlExtensionPlugin>
#include <QTimer>

#include <functional>

// The macro refers to the plugin class of a statically linked QML module, so that the linker keeps
// the plugin and the engine can find the module's types.
Q_IMPORT_QML_PLUGIN(KelvraPlugin)

using namespace kelvra;
using namespace Qt::StringLiterals;

namespace {

// One accessible object, taken out of the client's JSON tree. flatten() fills it by position, so a
// field added or moved here has to be added or moved there as well.
struct Node
{
    QString role;
    QString name;
    QString description;
    // The state names as the client prints them, such as "showing", "selected" or "enabled".
    QStringList states;
    QStringList actions;
    // Empty both for an object without text and for one whose text is empty; hasText tells the two
    // apart.
    QString text;
    bool hasText = false;
    // The name of the nearest list it is in.
    QString list;

    bool has(const char* state) const { return states.contains(QLatin1String(state)); }
};

// Walks depth first and adds a parent before its children, so the result keeps the order of the
// tree. Keys missing from an object come out as empty strings and lists.
void flatten(const QJsonObject& object, QList<Node>& nodes, const QString& list = {})
{
    // States and actions stay empty here, as they are JSON arrays and are filled in one by one
    // below.
    Node node{object[u"role"].toString(),
              object[u"name"].toString(),
              object[u"description"].toString(),
              {},
              {},
              object[u"text"].toString(),
              object[u"text"].isString(),
              list};
    for (const QJsonValue& state : object[u"states"].toArray())
        node.states << state.toString();
    for (const QJsonValue& action : object[u"actions"].toArray())
        node.actions << action.toString();
    nodes << node;
    // A list's name goes to what is below it, not to the list itself: an item in "Screens" gets
    // list "Screens", while the "Screens" node keeps the name of the list around it, if there is
    // one. An inner list replaces the name for its own descendants.
    const QString inner = node.role == u"list"_s ? node.name : list;
    for (const QJsonValue& child : object[u"children"].toArray())
        flatten(child.toObject(), nodes, inner);
}

// Runs the AT-SPI client while this process's event loop answers it over the bus (an event
// loop that waits for events, not one that polls: the client makes a call per property).
QByteArray client(const QStringList& arguments, bool* ok)
{
    QProcess process;
    // What the client writes to its error output appears in the test's log, while its standard
    // output stays apart as the JSON to return.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QEventLoop loop;
    // Both signals are needed: a client that cannot be started reports errorOccurred and never
    // finished.
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    // Ends a hung client after a minute. With the loop as its context object, the timer is dropped
    // when the loop goes out of scope first.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    process.start(qEnvironmentVariable("KELVRA_ATSPI_CLIENT"), arguments);
    // waitForFinished() would not do here: it doesn't run this application's event loop, so the
    // client's questions about the window would go unanswered.
    loop.exec();
    *ok = process.state() == QProcess::NotRunning && process.exitStatus() == QProcess::NormalExit &&
          process.exitCode() == 0;
    // Still running means that the time limit ended the loop. ok was worked out before the kill,
    // so a timeout counts as a failure.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }
    // Returned after a failure too, so callers look at ok before they parse it.
    return process.readAllStandardOutput();
}

// The showing nodes of this application's tree.
QList<Node> tree()
{
    bool ok = false;
    const QByteArray json =
        client({u"tree"_s, QString::number(QCoreApplication::applicationPid())}, &ok);
    QList<Node> nodes;
    // An empty list stands for a failed client; everyScreen() checks for it first to give a
    // clearer message.
    if (!ok)
        return nodes;
    // Flattened whole before the filter below, so a node that is not showing cannot hide showing
    // ones beneath it. Output that is no JSON gives a single blank node, which the filter then
    // removes for want of the "showing" state.
    flatten(QJsonDocument::fromJson(json).object(), nodes);
    nodes.removeIf([](const Node& node) { return !node.has("showing"); });
    return nodes;
}

// Has the client perform an action on the node with this role and name. True means that the client
// ended with exit code 0, not that the window has already reacted, so callers wait before they
// look at the result.
bool act(const QString& role, const QString& name, const QString& action)
{
    bool ok = false;
    client({u"do"_s, QString::number(QCoreApplication::applicationPid()), role, name, action}, &ok);
    return ok;
}

// Gives the first exact match in tree order, or null. The pointer leads into the caller's list and
// is good only until that list is changed, reassigned or destroyed.
const Node* find(const QList<Node>& nodes, const QString& role, const QString& name)
{
    for (const Node& node : nodes) {
        if (node.role == role && node.name == name)
            return &node;
    }
    return nullptr;
}

// The nodes that the client prints for one node, as JSON.
QJsonObject clientJson(const QStringList& arguments)
{
    bool ok = false;
    const QByteArray json = client(arguments, &ok);
    // A failed client and unreadable output both end as an empty object, whose missing keys then
    // fail the caller's comparisons.
    return ok ? QJsonDocument::fromJson(json).object() : QJsonObject();
}

// The text-change events that the AT-SPI client hears while type() runs, once it listens.
QJsonArray textEventsWhile(const std::function<void()>& type)
{
    QProcess process;
    QEventLoop loop;
    // The error output is a signal here, unlike in client(): the word "listening" says that the
    // client is ready, and typing any earlier would produce events that nobody hears.
    QObject::connect(&process, &QProcess::readyReadStandardError, &loop, [&] {
        // Read in whatever pieces arrive, hence the search for the word instead of a comparison
        // with a whole line.
        const QByteArray said = process.readAllStandardError();
        if (said.contains("listening")) {
            // The bridge hears of a new listener from the registry a moment later.
            QTimer::singleShot(500, &process, type);
            return;
        }
        // Anything else the client says goes to the test's log.
        qWarning().noquote() << said;
    });
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    // The minute covers everything: starting the client, the wait for "listening", the typing and
    // the collecting of events.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    process.start(qEnvironmentVariable("KELVRA_ATSPI_CLIENT"),
                  {u"events"_s, QString::number(QCoreApplication::applicationPid()), u"3"_s});
    // type() runs inside this loop, called by the timer, so whatever it captures by reference is
    // still alive: this function doesn't return before the loop ends.
    loop.exec();
    // On a timeout the output is dropped, and the empty array fails the caller's count of inserted
    // texts.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return QJsonDocument::fromJson(process.readAllStandardOutput()).array();
}

// One line per node for failure messages, in the form: push button "Connect" showing,enabled
QString describe(const QList<Node>& nodes)
{
    QStringList lines;
    for (const Node& node : nodes)
        lines << node.role + u" \""_s + node.name + u"\" "_s + node.states.join(u',');
    return lines.join(u'\n');
}

// The version comes back in two texts that everyScreen_data() expects, "Update available — v9.0"
// and "Download v9.0", so they change together.
const QByteArray feed = R"({"version":"9.0","download_url":"https://example.net/get"})";

} // namespace

// The tests run in the order of their declaration and share the one window that initTestCase()
// opens. Profile, password and field texts therefore carry over from test to test, which is why
// several tests clear them at the end.
class TestAccessibilityTree : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // Has to come before the tests that call show(), since it checks the selection the window
    // starts with.
    void startsWithTheDashboardRowSelected();
    void everyScreen_data();
    void everyScreen();
    void thePasswordFieldShowsOnlyItsMask();
    void disabledButtonsSayItAndPressSaves();
    void aFieldIsOneAttributeRun();
    void typingIsToldAsTextChanges_data();
    void typingIsToldAsTextChanges();
    void aListHoldsOnlyTheRowsOnScreen();

private:
    // Null when the client could not press the row, otherwise m_window.
    QQuickWindow* show(const QString& row);

    // Declared before m_fixture and so destroyed after it, as members go in reverse order.
    TestHome m_home;
    std::unique_ptr<WindowFixture> m_fixture;
    // Comes from m_fixture->open(); nothing in this class deletes it.
    QQuickWindow* m_window = nullptr;
};

void TestAccessibilityTree::initTestCase()
{
    // The bridge switches itself on once it has reached the accessibility bus; the window is
    // built after that, as in a session with a screen reader running.
    QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 10000);
    // The base URL and the feed's route are both set before open(), so the window starts out with
    // both notices and no test has to reload.
    m_fixture = std::make_unique<WindowFixture>();
    // Offline and with an update on offer, so that both notices show.
    m_fixture->viewModel.settings()->setBaseURL(m_fixture->backend.baseUrl().toString() +
                                                u"/gone"_s);
    m_fixture->backend.setRoute(WindowFixture::feedPath, 200, feed);
    m_window = m_fixture->open();
    QVERIFY(m_window);
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

// Checks both ways: Dashboard must be selected and the six other rows must not be.
void TestAccessibilityTree::startsWithTheDashboardRowSelected()
{
    const QList<Node> shown = tree();
    for (const QString& sidebarRow : {u"Connection"_s, u"Dashboard"_s, u"Status"_s, u"Locations"_s,
                                      u"Devices"_s, u"Activity"_s, u"Settings"_s}) {
        const Node* node = find(shown, u"list item"_s, sidebarRow);
        QVERIFY2(node, qPrintable(sidebarRow));
        QCOMPARE(node->has("selected"), sidebarRow == u"Dashboard"_s);
    }
}

// Picks a sidebar row through its Press action, as a screen reader user would.
QQuickWindow* TestAccessibilityTree::show(const QString& row)
{
    if (!act(u"list item"_s, row, u"Press"_s))
        return nullptr;
    // Gives the window time to change screens before the caller reads the tree or looks for items.
    QTest::qWait(200);
    return m_window;
}

void TestAccessibilityTree::everyScreen_data()
{
    QTest::addColumn<QString>("row");
    // "role|name" of nodes that must be showing on the screen, besides the sidebar.
    QTest::addColumn<QStringList>("nodes");

    // A feed row is a single list item whose name holds its texts together, commas included, which
    // is why the role is divided from the name by a bar.
    QTest::newRow("Dashboard")
        << u"Dashboard"_s
        << QStringList{
               u"heading|Kelvra VPN"_s,
               u"push button|Refresh"_s,
               u"notification|Update available — v9.0"_s,
               u"push button|Download"_s,
               u"notification|Offline — showing sample data. Check your network connection, then reload."_s,
               u"heading|Status"_s,
               u"list item|Disconnected, Last: Mumbai · 2h ago"_s,
               u"heading|Locations"_s,
               u"list item|Mumbai 1, Load 22% · 8 ms, Fast, Fast"_s,
           };
    // The list is named after its section. aListHoldsOnlyTheRowsOnScreen() counts on the same
    // naming for Activity.
    QTest::newRow("Locations") << u"Locations"_s
                               << QStringList{
                                      u"heading|Locations"_s,
                                      u"push button|Refresh"_s,
                                      u"list|Locations"_s,
                                      u"list item|Mumbai 1 (3), Load 22% · 8 ms, Fast, Fast"_s,
                                  };
    // The password field has a role of its own, "password text", and would not be found as "text".
    QTest::newRow("Connection") << u"Connection"_s
                                << QStringList{
                                       u"heading|Connection"_s,
                                       u"heading|Status"_s,
                                       u"push button|Connect"_s,
                                       u"heading|Server (IKEv2)"_s,
                                       u"text|Server address"_s,
                                       u"text|Remote ID (optional)"_s,
                                       u"text|Username"_s,
                                       u"password text|Password"_s,
                                       u"push button|Save profile"_s,
                                   };
    QTest::newRow("Settings") << u"Settings"_s
                              << QStringList{
                                     u"heading|Settings"_s,
                                     u"heading|Updates"_s,
                                     u"push button|Download v9.0"_s,
                                     u"push button|Check for updates"_s,
                                     u"heading|Backend"_s,
                                     u"text|Base URL"_s,
                                     u"push button|Reset to default"_s,
                                     u"push button|Reconnect"_s,
                                     u"heading|Backend status"_s,
                                     u"heading|About"_s,
                                 };
}

// Runs once per data row: moves to the screen, reads the tree once and makes all its checks on
// that one reading.
void TestAccessibilityTree::everyScreen()
{
    QFETCH(QString, row);
    QFETCH(QStringList, nodes);

    QVERIFY(show(row));
    const QList<Node> shown = tree();
    QVERIFY2(!shown.isEmpty(), "the AT-SPI client read nothing");

    // The window's title follows the screen: "Settings — Kelvra VPN" while Settings is shown.
    QVERIFY2(find(shown, u"frame"_s, row + u" — Kelvra VPN"_s), qPrintable(describe(shown)));
    QVERIFY(find(shown, u"heading"_s, u"Kelvra VPN"_s));
    QVERIFY(find(shown, u"push button"_s, u"Main Menu"_s));
    QVERIFY(find(shown, u"list"_s, u"Screens"_s));
    for (const QString& sidebarRow : {u"Connection"_s, u"Dashboard"_s, u"Status"_s, u"Locations"_s,
                                      u"Devices"_s, u"Activity"_s, u"Settings"_s}) {
        const Node* node = find(shown, u"list item"_s, sidebarRow);
        QVERIFY2(node, qPrintable(sidebarRow));
        // Only the row of the screen shown is selected; every row can be pressed.
        QCOMPARE(node->has("selected"), sidebarRow == row);
        QVERIFY(node->actions.contains(u"Press"_s));
    }
    for (const QString& expected : nodes) {
        // "list|Locations" gives the role "list" and the name "Locations". The name is everything
        // after the first bar, so it could hold a bar itself.
        const QString role = expected.section(u'|', 0, 0);
        const QString name = expected.section(u'|', 1);
        const Node* node = find(shown, role, name);
        QVERIFY2(node, qPrintable(expected + u"\nin\n"_s + describe(shown)));
        if (role == u"push button"_s)
            QVERIFY2(node->actions.contains(u"Press"_s), qPrintable(expected));
    }
    // Nothing on a screen is left without a role of its own, and the window is the only frame:
    // a screen reader takes every frame for a window.
    for (const Node& node : shown) {
        QVERIFY2(node.role != u"filler"_s, qPrintable(node.name));
        QVERIFY2(node.role != u"frame"_s || node.name.endsWith(u" — Kelvra VPN"_s),
                 qPrintable(node.name));
    }
}

void TestAccessibilityTree::thePasswordFieldShowsOnlyItsMask()
{
    QQuickWindow* window = show(u"Connection"_s);
    QVERIFY(window);
    // The named field is a wrapper; the item inside it called "field" takes the focus and holds
    // the text.
    QQuickItem* field =
        findItem(findItem(WindowFixture::detail(window), u"passwordField"_s), u"field"_s);
    QVERIFY(field);
    const QString password = u"Tr0ub4dor&3"_s;
    field->forceActiveFocus(Qt::TabFocusReason);
    for (const QChar key : password)
        QTest::keyClick(window, key.toLatin1());
    // The view model must have the real password, which shows that the mask below is only what is
    // told to the outside.
    QCOMPARE(m_fixture->vpn.password(), password);

    const QList<Node> shown = tree();
    const Node* node = find(shown, u"password text"_s, u"Password"_s);
    QVERIFY2(node, qPrintable(describe(shown)));
    QVERIFY(node->hasText);
    // One mask character for each typed one, eleven here. This also ensures that the text is not
    // empty before at(0) reads it.
    QCOMPARE(node->text.size(), password.size());
    // Every character equals the first, so no typed character stands among the mask.
    QCOMPARE(node->text, QString(password.size(), node->text.at(0)));
    QVERIFY(!password.contains(node->text.at(0)));
    // Searches the names, descriptions and texts of the whole tree, and for the first five
    // characters only, so that a part of the password is found too.
    for (const Node& any : shown) {
        for (const QString& value : {any.name, any.description, any.text})
            QVERIFY2(!value.contains(u"Tr0ub"_s), qPrintable(any.role));
    }
    // The window is shared, so both the field and the view model are emptied for the tests that
    // follow.
    field->setProperty("text", QString());
    m_fixture->vpn.setPassword(QString());
}

void TestAccessibilityTree::disabledButtonsSayItAndPressSaves()
{
    QQuickWindow* window = show(u"Connection"_s);
    QVERIFY(window);
    // An empty profile is what disables both buttons.
    m_fixture->vpn.setConfig(VPNConfig{});
    QTest::qWait(100);
    QList<Node> shown = tree();
    for (const QString& button : {u"Connect"_s, u"Save profile"_s}) {
        const Node* node = find(shown, u"push button"_s, button);
        QVERIFY2(node, qPrintable(button));
        // Neither state may be there: "enabled" and "sensitive" are separate states in AT-SPI, and
        // a reader may go by either.
        QVERIFY2(!node->has("enabled") && !node->has("sensitive"), qPrintable(button));
    }
    // Pressing a disabled button does nothing.
    m_fixture->vpnService.calls.clear();
    // The client still reports success for a disabled button, so the proof is the empty list of
    // calls below.
    QVERIFY(act(u"push button"_s, u"Save profile"_s, u"Press"_s));
    QTest::qWait(100);
    QCOMPARE(m_fixture->vpnService.calls, QStringList());

    // A server and a user name are enough to enable saving; the remote ID stays empty.
    m_fixture->vpn.setConfig(VPNConfig{u"vpn.example.net"_s, QString(), u"alice"_s});
    QTest::qWait(100);
    shown = tree();
    QVERIFY(find(shown, u"push button"_s, u"Save profile"_s)->has("enabled"));
    QVERIFY(act(u"push button"_s, u"Save profile"_s, u"Press"_s));
    // Every call since the list was cleared, in order: saving sits between two loads.
    QTRY_COMPARE(m_fixture->vpnService.calls, QStringList({u"load"_s, u"save"_s, u"load"_s}));
}

// Screen readers build a line from the text's attribute runs: every offset of a field lies in
// one run over the whole text, or the last character goes missing.
void TestAccessibilityTree::aFieldIsOneAttributeRun()
{
    QQuickWindow* window = show(u"Connection"_s);
    QVERIFY(window);
    const QString server = u"198.18.0.1"_s;
    m_fixture->vpn.setConfig(VPNConfig{server, QString(), u"alice"_s});
    QTest::qWait(100);
    const QJsonObject runs =
        clientJson({u"runs"_s, QString::number(QCoreApplication::applicationPid()), u"text"_s,
                    u"Server address"_s});
    QCOMPARE(runs[u"text"].toString(), server);
    const QJsonArray perOffset = runs[u"runs"].toArray();
    // Without this check an empty array would pass, as the loop below would have nothing to
    // compare.
    QCOMPARE(perOffset.size(), server.size());
    // The address has ten characters, so there are ten entries and each must read [0, 10].
    for (const QJsonValue& run : perOffset)
        QCOMPARE(run.toArray(), QJsonArray({0, int(server.size())}));
    m_fixture->vpn.setConfig(VPNConfig{});
}

void TestAccessibilityTree::typingIsToldAsTextChanges_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("name");
    // True also forbids every typed character in the events and leaves only their number to
    // compare.
    QTest::addColumn<bool>("masked");

    QTest::newRow("server") << u"serverField"_s << u"text"_s << u"Server address"_s << false;
    QTest::newRow("remote ID") << u"remoteIDField"_s << u"text"_s << u"Remote ID (optional)"_s
                               << false;
    QTest::newRow("user name") << u"usernameField"_s << u"text"_s << u"Username"_s << false;
    QTest::newRow("password") << u"passwordField"_s << u"password text"_s << u"Password"_s << true;
}

// A screen reader echoes what is typed from the text-change events: an insert for every key, a
// delete for Backspace, from the field that has them. A masked field tells its mask only.
void TestAccessibilityTree::typingIsToldAsTextChanges()
{
    QFETCH(QString, field);
    QFETCH(QString, role);
    QFETCH(QString, name);
    QFETCH(bool, masked);

    QQuickWindow* window = show(u"Connection"_s);
    QVERIFY(window);
    QQuickItem* input = findItem(findItem(WindowFixture::detail(window), field), u"field"_s);
    QVERIFY(input);
    // Emptied before the client listens, so that this change is not among the events counted.
    input->setProperty("text", QString());
    input->forceActiveFocus(Qt::TabFocusReason);
    // Three different characters, so a missing or swapped event shows up in the comparison.
    const QString typed = u"Qx7"_s;
    const QJsonArray events = textEventsWhile([&] {
        for (const QChar key : typed)
            QTest::keyClick(window, key.toLatin1());
        QTest::keyClick(window, Qt::Key_Backspace);
    });
    // Backspace took the "7" away again, which leaves "Qx".
    QCOMPARE(input->property("text").toString(), typed.left(2));

    QStringList inserted;
    QStringList deleted;
    for (const QJsonValue& value : events) {
        const QJsonObject event = value.toObject();
        QCOMPARE(event[u"role"].toString(), role);
        QCOMPARE(event[u"name"].toString(), name);
        const QString type = event[u"type"].toString();
        const QString text = event[u"text"].toString();
        if (masked) {
            for (const QChar character : typed)
                QVERIFY2(!text.contains(character), qPrintable(type + u' ' + text));
        }
        // Compared by its beginning, as more detail may follow in the type. Events of other types
        // count as neither, but have still passed the checks of role, name and mask above.
        if (type.startsWith(u"object:text-changed:insert"_s))
            inserted << text;
        else if (type.startsWith(u"object:text-changed:delete"_s))
            deleted << text;
    }
    QVERIFY2(inserted.size() == typed.size(),
             qPrintable(QJsonDocument(events).toJson(QJsonDocument::Compact)));
    QCOMPARE(deleted.size(), 1);
    // For a masked field the counts above, three inserts and one delete, have to do.
    if (!masked) {
        QCOMPARE(inserted, QStringList({u"Q"_s, u"x"_s, u"7"_s}));
        QCOMPARE(deleted, QStringList({u"7"_s}));
    }
    input->setProperty("text", QString());
    m_fixture->vpn.setConfig(VPNConfig{});
    m_fixture->vpn.setPassword(QString());
}

// A section's list after moving through others holds the rows it shows and no others, such as
// rows kept for reuse from the sections before.
void TestAccessibilityTree::aListHoldsOnlyTheRowsOnScreen()
{
    // Ends on Activity, after two other sections have had the chance to leave rows behind.
    for (const QString& section : {u"Locations"_s, u"Devices"_s, u"Activity"_s})
        QVERIFY(show(section));
    auto* list =
        qobject_cast<QQuickItem*>(findItem(WindowFixture::detail(m_window), u"feedList"_s));
    QVERIFY(list);
    QStringList onScreen;
    // count covers all rows of the model, while itemAtIndex() gives null for a row that has no
    // item at the moment; those are left out.
    for (int index = 0; index < list->property("count").toInt(); ++index) {
        QQuickItem* row = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row),
                                  Q_ARG(int, index));
        if (row)
            onScreen << accessibleName(row);
    }
    // Keeps two empty lists from passing as equal.
    QVERIFY(!onScreen.isEmpty());
    QStringList inTree;
    for (const Node& node : tree()) {
        // The sidebar's rows are list items as well; the name of the list around them keeps them
        // out.
        if (node.role == u"list item"_s && node.list == u"Activity"_s)
            inTree << node.name;
    }
    // Sorted because only the set of rows matters here. A row that is in the tree twice still
    // fails.
    onScreen.sort();
    inTree.sort();
    QCOMPARE(inTree, onScreen);
}

QTEST_MAIN(TestAccessibilityTree)
#include "test_accessibility_tree.moc"
