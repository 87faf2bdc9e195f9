#include "window_fixture.h"

#include "test_support.h"

#include "display_text.h"

#include <QFontMetricsF>
#include <QQmlExtensionPlugin>
#include <QScopeGuard>
#include <QSignalSpy>

#include <functional>

Q_IMPORT_QML_PLUGIN(KelvraPlugin)

using namespace kelvra;
using namespace Qt::StringLiterals;

namespace {

qsizetype snapshotRequests(const DevBackend& backend)
{
    qsizetype count = 0;
    for (const DevBackend::Request& request : backend.requests())
        count += request.path == DevBackend::snapshotPath;
    return count;
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void opensOnTheDashboardAndLoads();
    void aNewWindowFitsItsScreen_data();
    void aNewWindowFitsItsScreen();
    void listsTheSevenScreensInOrder();
    void pickingARowShowsItsScreen();
    void everyWindowRunsItsOwnStartTask();
    void refreshReloadsAndShowsItIsBusy();
    void theKeyboardMovesThroughTheSidebarAndPresses();
    void everyScreenFitsTheSmallestWindow();
    void theKeyboardFocusStaysFramedAndInSight();
    void closingAWindowLeavesTheOthers();
    void showsTextsFromDataAsTyped();
    void boundsLongWordsFromData();
    void anActivationTokenIsUsedOnce_data();
    void anActivationTokenIsUsedOnce();
    void presentingAPageShowsIt();
    void rightToLeftMirrorsTheWindow_data();
    void rightToLeftMirrorsTheWindow();

private:
    TestHome m_home;
};

void TestMainWindow::opensOnTheDashboardAndLoads()
{
    WindowFixture fixture;
    QQuickWindow* window = fixture.group.openWindow();
    QVERIFY(window);
    // The default size, within the screen it opens on.
    QCOMPARE(window->size(),
             WindowGroup::fittedSize(WindowGroup::defaultSize, WindowGroup::minimumSize,
                                     window->screen()->availableSize()));
    QCOMPARE(window->title(), u"Dashboard \u2014 Kelvra VPN"_s);

    // The start task is running as soon as the window is there.
    QVERIFY(WindowFixture::loadAction(window)->running());
    QVERIFY(WindowFixture::waitForLoad(window));
    QCOMPARE(snapshotRequests(fixture.backend), 1);

    QQuickItem* dashboard = WindowFixture::detail(window);
    QCOMPARE(dashboard->objectName(), u"dashboardView"_s);
    QCOMPARE(text(findItem(dashboard, u"screenSubtitle"_s)),
             u"Live data from kelvra-dev-backend on this machine."_s);
    // Its row is the current one.
    for (QQuickItem* row : findItems(window->contentItem(), u"sidebarRow"_s))
        QCOMPARE(row->property("highlighted").toBool(), text(row) == u"Dashboard"_s);
}

void TestMainWindow::aNewWindowFitsItsScreen_data()
{
    QTest::addColumn<QSize>("available");
    QTest::addColumn<QSize>("size");
    QTest::newRow("large screen") << QSize(2560, 1400) << QSize(1000, 680);
    // Full HD at a scale factor of 2: 960 x 540 free, less the frame.
    QTest::newRow("scaled full HD") << QSize(960, 516) << QSize(928, 452);
    QTest::newRow("below the minimum") << QSize(600, 400) << QSize(640, 420);
}

void TestMainWindow::aNewWindowFitsItsScreen()
{
    QFETCH(QSize, available);
    QFETCH(QSize, size);
    QCOMPARE(WindowGroup::fittedSize(WindowGroup::defaultSize, WindowGroup::minimumSize, available),
             size);
}

void TestMainWindow::listsTheSevenScreensInOrder()
{
    WindowFixture fixture;
    fixture.backend.setSnapshot(SnapshotDocument().json()); // no items in any section
    QQuickWindow* window = fixture.open();
    QVERIFY(window);
    QVERIFY(fixture.viewModel.snapshot().items.empty());

    QCOMPARE(text(findItem(window->contentItem(), u"sidebarTitle"_s)), u"Kelvra VPN"_s);
    QStringList texts;
    QStringList iconNames;
    for (QQuickItem* row : findItems(window->contentItem(), u"sidebarRow"_s)) {
        texts.append(text(row));
        iconNames.append(row->property("iconName").toString());
        // Every row shows an icon: from the theme or our own.
        const QString themeName = IconCatalog::themeName(iconNames.last());
        QVERIFY2(QIcon::hasThemeIcon(themeName) || !IconCatalog::source(iconNames.last()).isEmpty(),
                 qPrintable(iconNames.last()));
    }
    QCOMPARE(texts, QStringList({u"Connection"_s, u"Dashboard"_s, u"Status"_s, u"Locations"_s,
                                 u"Devices"_s, u"Activity"_s, u"Settings"_s}));
    QCOMPARE(iconNames, QStringList({u"network-vpn-symbolic"_s, u"view-grid-symbolic"_s,
                                     u"security-high-symbolic"_s, u"web-browser-symbolic"_s,
                                     u"kelvra-devices-symbolic"_s, u"kelvra-activity-symbolic"_s,
                                     u"emblem-system-symbolic"_s}));
}

void TestMainWindow::pickingARowShowsItsScreen()
{
    WindowFixture fixture;
    QQuickWindow* window = fixture.open();
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const QList<QQuickItem*> rows = findItems(window->contentItem(), u"sidebarRow"_s);
    QCOMPARE(rows.size(), 7);

    const struct
    {
        int row;
        const char* screen;
    } picks[] = {{0, "connectionView"},
                 {4, "sectionView"},
                 {1, "dashboardView"},
                 {6, "settingsView"},
                 {5, "sectionView"}};
    for (const auto& pick : picks) {
        QQuickItem* row = rows[pick.row];
        QTest::mouseClick(window, Qt::LeftButton, {},
                          row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
        QTRY_COMPARE(WindowFixture::detail(window)->objectName(), QString::fromLatin1(pick.screen));
        QCOMPARE(window->title(), text(row) + u" \u2014 Kelvra VPN"_s);
        for (qsizetype i = 0; i < rows.size(); ++i)
            QCOMPARE(rows[i]->property("highlighted").toBool(), i == pick.row);
    }
    // The last pick was Activity.
    QCOMPARE(text(findItem(WindowFixture::detail(window), u"screenTitle"_s)), u"Activity"_s);
    // Switching screens loads nothing.
    QCOMPARE(snapshotRequests(fixture.backend), 1);
}

void TestMainWindow::everyWindowRunsItsOwnStartTask()
{
    WindowFixture fixture;
    QQuickWindow* first = fixture.open();
    QVERIFY(first);
    fixture.backend.setSnapshot(SnapshotDocument().json());

    QQuickWindow* second = fixture.open();
    QVERIFY(second);
    QCOMPARE(fixture.group.windows(), QList<QQuickWindow*>({first, second}));
    QCOMPARE(snapshotRequests(fixture.backend), 2);
    // One view model: both windows show what the last load brought.
    for (QQuickWindow* window : {first, second})
        QCOMPARE(text(findItem(WindowFixture::detail(window), u"screenSubtitle"_s)),
                 u"Test headline"_s);
}

void TestMainWindow::refreshReloadsAndShowsItIsBusy()
{
    WindowFixture fixture;
    QQuickWindow* window = fixture.open();
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    LoadAction* action = WindowFixture::loadAction(window);

    for (const QString& page : {u"dashboard"_s, u"section"_s}) {
        QQuickItem* screen = WindowFixture::show(window, page, 2);
        QQuickItem* button = findItem(screen, u"refreshButton"_s);
        QQuickItem* busy = findItem(screen, u"busyIndicator"_s);
        QVERIFY(button && busy);
        QVERIFY(!busy->isVisible());

        // A quick reload of the same document changes nothing on screen: the button keeps
        // its look and no frame is drawn, from the press until well after the load.
        QVERIFY(WindowFixture::waitUntilStill(window));
        const qsizetype before = snapshotRequests(fixture.backend);
        QSignalSpy frames(window, &QQuickWindow::frameSwapped);
        QMetaObject::invokeMethod(button, "clicked");
        QVERIFY(action->running());
        QVERIFY(!busy->isVisible());
        QVERIFY(button->isEnabled());
        QMetaObject::invokeMethod(button, "clicked"); // one load at a time from one window
        QVERIFY(WindowFixture::waitForLoad(window));
        QVERIFY(!busy->isVisible());
        QTest::qWait(500);
        QCOMPARE(frames.count(), 0);
        QCOMPARE(snapshotRequests(fixture.backend), before + 1);

        for (const auto& key : {QKeySequence(u"Ctrl+R"_s), QKeySequence(Qt::Key_F5)}) {
            QTest::keySequence(window, key);
            QVERIFY(WindowFixture::waitForLoad(window));
        }
        QCOMPARE(snapshotRequests(fixture.backend), before + 3);
    }

    // A load that takes a while shows that it does: the indicator turns and the refresh is
    // disabled until it ends, here when the server that holds the request goes away.
    QQuickItem* screen = WindowFixture::show(window, u"dashboard"_s);
    QQuickItem* button = findItem(screen, u"refreshButton"_s);
    QQuickItem* busy = findItem(screen, u"busyIndicator"_s);
    auto* slow = new DevBackend;
    QVERIFY(slow->listen());
    slow->setFault(DevBackend::Fault::Stall);
    QSignalSpy asked(slow, &DevBackend::requestReceived);
    const QString address = fixture.viewModel.settings()->baseURL();
    fixture.viewModel.settings()->setBaseURL(slow->baseUrl().toString());
    QTest::keyClick(window, Qt::Key_F5);
    QVERIFY(asked.wait());
    QVERIFY(!busy->isVisible());
    QTRY_VERIFY(busy->isVisible());
    QVERIFY(!button->isEnabled());
    QTest::keyClick(window, Qt::Key_F5);
    QTest::qWait(100);
    QCOMPARE(asked.count(), 1);
    delete slow;
    QVERIFY(WindowFixture::waitForLoad(window));
    QVERIFY(!busy->isVisible());
    QVERIFY(button->isEnabled());
    fixture.viewModel.settings()->setBaseURL(address);

    // The keys reload from every screen, with the focus anywhere in it.
    for (const QString& page : {u"connection"_s, u"settings"_s}) {
        QQuickItem* screen = WindowFixture::show(window, page);
        QVERIFY(findItem(screen, u"field"_s));
        findItem(screen, u"field"_s)->forceActiveFocus(Qt::TabFocusReason);
        for (const auto& key : {QKeySequence(u"Ctrl+R"_s), QKeySequence(Qt::Key_F5)}) {
            const qsizetype before = snapshotRequests(fixture.backend);
            QTest::keySequence(window, key);
            QVERIFY(WindowFixture::waitForLoad(window));
            QCOMPARE(snapshotRequests(fixture.backend), before + 1);
        }
    }
}

void TestMainWindow::theKeyboardMovesThroughTheSidebarAndPresses()
{
    WindowFixture fixture;
    QQuickWindow* window = fixture.open();
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const QList<QQuickItem*> rows = findItems(window->contentItem(), u"sidebarRow"_s);
    const auto focused = [&rows] {
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (rows[i]->hasActiveFocus())
                return i;
        }
        return qsizetype(-1);
    };
    rows[0]->forceActiveFocus(Qt::TabFocusReason);
    QVERIFY(findItem(rows[0], u"focusRing"_s)->isVisible());

    // Arrows move the focus, not the screen; Enter and Space pick the focused row.
    const struct
    {
        Qt::Key key;
        qsizetype focus;
        const char* screen;
    } presses[] = {{Qt::Key_Down, 1, "dashboardView"},   {Qt::Key_Down, 2, "dashboardView"},
                   {Qt::Key_Return, 2, "sectionView"},   {Qt::Key_Up, 1, "sectionView"},
                   {Qt::Key_Up, 0, "sectionView"},       {Qt::Key_Up, 0, "sectionView"},
                   {Qt::Key_Enter, 0, "connectionView"}, {Qt::Key_Down, 1, "connectionView"},
                   {Qt::Key_Space, 1, "dashboardView"}};
    for (const auto& press : presses) {
        QTest::keyClick(window, press.key);
        QCOMPARE(focused(), press.focus);
        QTRY_COMPARE(WindowFixture::detail(window)->objectName(),
                     QString::fromLatin1(press.screen));
        QVERIFY(findItem(rows[press.focus], u"focusRing"_s)->isVisible());
    }

    // Enter presses a focused button too: the refresh.
    QQuickItem* refresh = findItem(WindowFixture::detail(window), u"refreshButton"_s);
    refresh->forceActiveFocus(Qt::TabFocusReason);
    const qsizetype before = snapshotRequests(fixture.backend);
    QTest::keyClick(window, Qt::Key_Return);
    QVERIFY(WindowFixture::waitForLoad(window));
    QCOMPARE(snapshotRequests(fixture.backend), before + 1);
}

// At the smallest size the window allows, every control of every screen is whole inside it.
// Where the keyboard is, the frame shows and the screen scrolls to it: after Tab to a control
// below the visible part, after Escape from the menu, and after Connect gives way to Disconnect.
void TestMainWindow::theKeyboardFocusStaysFramedAndInSight()
{
    WindowFixture fixture;
    QQuickWindow* window = fixture.open();
    QVERIFY(window);
    window->resize(window->minimumSize());
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const auto framed = [](QQuickItem* item) {
        QQuickItem* ring = findItem(item, u"focusRing"_s);
        return item->hasActiveFocus() && ring && ring->isVisible();
    };

    QQuickItem* settings = WindowFixture::show(window, u"settings"_s);
    QQuickItem* loginSwitch = findItem(settings, u"startAtLoginSwitch"_s);
    findItem(settings, u"field"_s)->forceActiveFocus(Qt::TabFocusReason);
    for (int tabs = 0; tabs < 20 && !loginSwitch->hasActiveFocus(); ++tabs)
        QTest::keyClick(window, Qt::Key_Tab);
    QVERIFY(framed(loginSwitch));
    const QRectF shown = loginSwitch->mapRectToItem(settings, loginSwitch->boundingRect());
    QVERIFY2(
        shown.top() >= 0 && shown.bottom() <= settings->height(),
        qPrintable(u"%1..%2 of %3"_s.arg(shown.top()).arg(shown.bottom()).arg(settings->height())));

    QQuickItem* menuButton = findItem(window->contentItem(), u"menuButton"_s);
    menuButton->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window, Qt::Key_Space);
    QTRY_VERIFY(!menuButton->hasActiveFocus());
    QTest::keyClick(window, Qt::Key_Escape);
    QTRY_VERIFY(framed(menuButton));

    fixture.vpn.setConfig(VPNConfig{u"vpn.example.net"_s, QString(), u"alice"_s});
    QQuickItem* connection = WindowFixture::show(window, u"connection"_s);
    QTRY_VERIFY(fixture.vpnService.calls.contains(u"load"_s));
    fixture.vpnService.moveTo(TunnelState::disconnected);
    QQuickItem* connect = findItem(connection, u"connectButton"_s);
    connect->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window, Qt::Key_Space);
    fixture.vpnService.moveTo(TunnelState::connecting);
    QTRY_VERIFY(framed(findItem(connection, u"disconnectButton"_s)));
    fixture.vpnService.moveTo(TunnelState::disconnecting);
    fixture.vpnService.moveTo(TunnelState::disconnected);
    QTRY_VERIFY(framed(connect));
}

void TestMainWindow::everyScreenFitsTheSmallestWindow()
{
    WindowFixture fixture;
    QQuickWindow* window = fixture.open();
    QVERIFY(window);
    QCOMPARE(window->minimumSize(), QSize(640, 420));
    window->resize(window->minimumSize());
    QVERIFY(QTest::qWaitForWindowExposed(window));
    for (const QString& page : {u"dashboard"_s, u"section"_s, u"connection"_s, u"settings"_s}) {
        QQuickItem* screen = WindowFixture::show(window, page, 1);
        QTest::qWait(50);
        QList<QQuickItem*> pending = {screen};
        int controls = 0;
        while (!pending.isEmpty()) {
            QQuickItem* item = pending.takeFirst();
            if (!item->isVisible())
                continue;
            pending.append(item->childItems());
            if (!item->inherits("QQuickAbstractButton") && !item->inherits("QQuickTextInput"))
                continue;
            const QRectF shown = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            // Buttons at their full size, fields wide enough to read what is in them.
            const bool whole = item->inherits("QQuickAbstractButton")
                                   ? item->width() >= item->implicitWidth() - 0.5
                                   : item->width() >= 100;
            QVERIFY2(shown.right() <= window->width() + 0.5 && whole,
                     qPrintable(page + u" "_s + item->objectName() + u" "_s +
                                QString::number(shown.right()) + u" "_s +
                                QString::number(window->width())));
            ++controls;
        }
        QVERIFY2(controls > 0, qPrintable(page));
    }
}

void TestMainWindow::closingAWindowLeavesTheOthers()
{
    WindowFixture fixture;
    QQuickWindow* first = fixture.open();
    QPointer<QQuickWindow> second = fixture.open();
    QVERIFY(first && second);
    QSignalSpy changed(&fixture.group, &WindowGroup::windowsChanged);

    second->close();
    QTRY_VERIFY(second.isNull());
    QCOMPARE(fixture.group.windows(), QList<QQuickWindow*>({first}));
    QVERIFY(first->isVisible());
    QCOMPARE(changed.size(), 1);
}

void TestMainWindow::showsTextsFromDataAsTyped()
{
    // Markup in every text of the snapshot and the feed, with an image and a link on a server
    // of their own.
    DevBackend elsewhere;
    QVERIFY(elsewhere.listen());
    const QString markup =
        uR"(<b>bold</b> <img src="%1/pixel.png"> <a href="%1/page">link</a> <font color="red">red</font>)"_s
            .arg(elsewhere.baseUrl().toString());
    const QJsonObject metric{
        {u"id"_s, u"m0"_s}, {u"label"_s, markup}, {u"value"_s, markup}, {u"detail"_s, markup}};
    const QJsonObject item{{u"id"_s, u"i0"_s},   {u"section"_s, u"Status"_s},
                           {u"title"_s, markup}, {u"subtitle"_s, markup},
                           {u"meta"_s, markup},  {u"badge"_s, markup}};
    const QJsonObject snapshot{{u"owner_name"_s, markup},
                               {u"headline"_s, markup},
                               {u"metrics"_s, QJsonArray{metric}},
                               {u"items"_s, QJsonArray{item}}};
    // Still newer than 1.0.0: the piece with the markup counts as 0.
    const QJsonObject feed{{u"version"_s, u"9.0."_s + markup}, {u"notes"_s, markup}};

    WindowFixture fixture;
    fixture.backend.setSnapshot(QJsonDocument(snapshot).toJson());
    fixture.backend.setRoute(WindowFixture::feedPath, 200, QJsonDocument(feed).toJson());
    fixture.vpnService.startOutcome = markup; // the connection's last error
    QQuickWindow* window = fixture.open();
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QVERIFY(fixture.viewModel.update());
    QCoro::waitFor(fixture.vpn.connect());

    const struct
    {
        const char* page;
        int texts; // how many of its texts come from the data
    } pages[] = {{"dashboard", 10}, {"section", 4}, {"settings", 2}, {"connection", 1}};
    for (const auto& page : pages) {
        QQuickItem* screen = WindowFixture::show(window, QString::fromLatin1(page.page));
        QSignalSpy drawn(window, &QQuickWindow::frameSwapped);
        window->update();
        QVERIFY(drawn.wait());

        // Each shows the characters as typed, so it is about as wide as they are; shown as rich
        // text, the markup would take a tenth of that.
        int found = 0;
        QStringList rendered;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* parent) {
            for (QQuickItem* child : parent->childItems()) {
                const QString shown = child->property("text").toString();
                if (child->inherits("QQuickText") &&
                    shown.contains(u"<img"_s, Qt::CaseInsensitive)) {
                    ++found;
                    const QFontMetricsF metrics(child->property("font").value<QFont>());
                    if (child->implicitWidth() < metrics.horizontalAdvance(shown) / 2)
                        rendered.append(child->objectName());
                }
                walk(child);
            }
        };
        walk(screen);
        QVERIFY2(rendered.isEmpty(),
                 qPrintable(QString::fromLatin1(page.page) + u": "_s + rendered.join(u" | "_s)));
        QCOMPARE(found, page.texts);
    }
    QTest::qWait(200);
    QVERIFY2(elsewhere.requests().isEmpty(), elsewhere.requests().value(0).path.constData());
}

// A megabyte without a break, in every text of the snapshot and the feed, behind a direction
// override: every label shows at most a bounded piece of it, without the override, within a
// line limit and ending in an ellipsis, while the UI thread's own timer keeps running. (Laid
// out whole, one such word would hold the UI thread for about a minute.)
void TestMainWindow::boundsLongWordsFromData()
{
    const QString word = u"\u202e"_s + QString(1 << 20, u'w');
    const QJsonObject metric{
        {u"id"_s, u"m0"_s}, {u"label"_s, word}, {u"value"_s, word}, {u"detail"_s, word}};
    const QJsonObject item{{u"id"_s, u"i0"_s},    {u"section"_s, u"Status"_s}, {u"title"_s, word},
                           {u"subtitle"_s, word}, {u"meta"_s, word},           {u"badge"_s, word}};
    const QJsonObject snapshot{{u"owner_name"_s, word},
                               {u"headline"_s, word},
                               {u"metrics"_s, QJsonArray{metric}},
                               {u"items"_s, QJsonArray{item}}};
    // The feed is read up to 1 MB.
    const QString feedWord = word.left(400 * 1024);
    const QJsonObject feed{{u"version"_s, u"9.0."_s + feedWord}, {u"notes"_s, feedWord}};

    QTimer tick;
    int ticks = 0;
    connect(&tick, &QTimer::timeout, this, [&ticks] { ++ticks; });
    tick.start(5);
    WindowFixture fixture;
    fixture.backend.setSnapshot(QJsonDocument(snapshot).toJson(QJsonDocument::Compact));
    fixture.backend.setRoute(WindowFixture::feedPath, 200,
                             QJsonDocument(feed).toJson(QJsonDocument::Compact));
    QQuickWindow* window = fixture.open();
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTRY_VERIFY(fixture.viewModel.update());
    QVERIFY(!fixture.viewModel.isOffline());

    for (const char* page : {"dashboard", "section", "settings"}) {
        QQuickItem* screen = WindowFixture::show(window, QString::fromLatin1(page));
        QSignalSpy drawn(window, &QQuickWindow::frameSwapped);
        window->update();
        QVERIFY(drawn.wait());
        int found = 0;
        QStringList unbounded;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* parent) {
            for (QQuickItem* child : parent->childItems()) {
                const QString shown = child->property("text").toString();
                if (child->inherits("QQuickText") && shown.contains(u"wwww"_s)) {
                    ++found;
                    const bool limited = child->property("wrapMode").toInt() == 0 || // Text.NoWrap
                                         child->property("maximumLineCount").toInt() < 100;
                    if (shown.size() > int(DisplayText::paragraphLimit) + 40 ||
                        shown.contains(u'\u202e') || !limited ||
                        child->property("elide").toInt() != Qt::ElideRight)
                        unbounded.append(child->objectName());
                }
                walk(child);
            }
        };
        walk(screen);
        QVERIFY2(unbounded.isEmpty(),
                 qPrintable(QString::fromLatin1(page) + u": "_s + unbounded.join(u" | "_s)));
        QVERIFY2(found > 0, page);
    }
    QVERIFY(ticks > 0);
}

void TestMainWindow::anActivationTokenIsUsedOnce_data()
{
    QTest::addColumn<QString>("token");
    QTest::newRow("the compositor's kind") << u"kwin-1234_5678-abcd"_s;
    QTest::newRow("200 KB") << QString(200 * 1024, u'x');
    QTest::newRow("a line break") << u"a\nLD_PRELOAD=x"_s;
}

// Whoever sent it on the session bus, a token never outlives the request it came with: a
// browser started later would inherit it (one of 200 KB keeps any program from starting).
void TestMainWindow::anActivationTokenIsUsedOnce()
{
    QFETCH(QString, token);
    WindowFixture fixture;
    QVERIFY(fixture.open());
    QVERIFY(fixture.group.present(token));
    QVERIFY(!qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"));
}

// A click on a notice about the tunnel brings the window forward on the Connection screen.
void TestMainWindow::presentingAPageShowsIt()
{
    WindowFixture fixture;
    QQuickWindow* window = fixture.group.present({}, u"connection"_s);
    QVERIFY(window);
    // The screen's first look at the VPN service ends before the test does.
    QTest::qWait(50);
    QObject* root = window->findChild<QObject*>(u"rootView"_s);
    QVERIFY(root);
    QCOMPARE(root->property("page").toString(), u"connection"_s);
    QCOMPARE(fixture.group.present(), window);
    QCOMPARE(root->property("page").toString(), u"connection"_s);
}

void TestMainWindow::rightToLeftMirrorsTheWindow_data()
{
    QTest::addColumn<Qt::LayoutDirection>("direction");
    QTest::newRow("left to right") << Qt::LeftToRight;
    QTest::newRow("right to left") << Qt::RightToLeft;
}

// As with a right-to-left translation: the sidebar at the right, a form's label at the right
// of its field, a value at the left of its label.
void TestMainWindow::rightToLeftMirrorsTheWindow()
{
    QFETCH(Qt::LayoutDirection, direction);
    QGuiApplication::setLayoutDirection(direction);
    const auto restore = qScopeGuard([] { QGuiApplication::setLayoutDirection(Qt::LeftToRight); });
    const bool mirrored = direction == Qt::RightToLeft;

    WindowFixture fixture;
    QQuickWindow* window = fixture.open();
    QVERIFY(window);
    const auto sceneX = [](const QQuickItem* item) {
        return item->mapToScene({0, 0}).x();
    };

    QQuickItem* sidebar = findItem(window->contentItem(), u"sidebar"_s);
    QVERIFY(sidebar);
    QQuickItem* screen = WindowFixture::show(window, u"connection"_s);
    // Its first look at the VPN service ends before the test does.
    QTest::qWait(50);
    QVERIFY(screen);
    QCOMPARE(sceneX(sidebar) > sceneX(screen), mirrored);

    QQuickItem* server = findItem(screen, u"serverField"_s);
    QVERIFY(server);
    QQuickItem* label = findItem(server, u"fieldLabel"_s);
    QQuickItem* field = findItem(server, u"field"_s);
    QVERIFY(label && field);
    QCOMPARE(sceneX(label) > sceneX(field), mirrored);

    screen = WindowFixture::show(window, u"settings"_s);
    QVERIFY(screen);
    QQuickItem* rowLabel = findItem(screen, u"rowLabel"_s);
    QVERIFY(rowLabel);
    QQuickItem* rowValue = findItem(rowLabel->parentItem(), u"rowValue"_s);
    QVERIFY(rowValue);
    QCOMPARE(sceneX(rowLabel) > sceneX(rowValue), mirrored);
}

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
