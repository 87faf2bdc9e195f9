// The tray icon's protocol against a status notifier watcher and a tray host of the test's own
// on a private session bus.

#include "status_notifier_item.h"

#include "desktop_peers.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvra;
using namespace Qt::StringLiterals;

namespace {

// A tray host's wait for the item to register.
bool waitForItem(const StatusNotifierWatcher& watcher, qsizetype count = 1)
{
    // Runs the event loop between checks and gives up after five seconds with false. At least
    // count is enough, so an additional registration does not fail the wait.
    return QTest::qWaitFor([&] { return watcher.items.size() >= count; }, 5000);
}

} // namespace

// Every test but the setup builds its own watcher and item, so they share just the icon file. The
// usual path is show(), the wait for the registration, then a TrayHostView on the registered name
// that reads or clicks as a tray would.
class TestStatusNotifierItem : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void theHostReadsTheItem();
    void followsTheWatcherAndItsHost();
    void theMenuTellsTheHostWhatChanged();
    void theHostsClicksReachTheApplication();

private:
    // Holds the icon for as long as the test object lives and deletes it afterwards.
    QTemporaryDir m_dir;
    QString m_icon;
};

// Qt Test runs this once before the other slots, so m_icon is set when they load it.
void TestStatusNotifierItem::initTestCase()
{
    m_icon = m_dir.filePath(u"icon.svg"_s);
    QFile icon(m_icon);
    QVERIFY(icon.open(QIODevice::WriteOnly));
    // The square covers 4 to 20 of 24 units, which leaves the corners transparent and the middle
    // red at any size the icon is drawn in.
    icon.write(R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24">)"
               R"(<rect x="4" y="4" width="16" height="16" fill="#ff0000"/></svg>)");
}

void TestStatusNotifierItem::theHostReadsTheItem()
{
    StatusNotifierWatcher watcher;
    QVERIFY(watcher.start());
    StatusNotifierItem item(u"com.orvantis.KelvraVPN"_s, u"Kelvra VPN"_s);
    item.setIconSource(m_icon);
    item.setToolTip(u"Kelvra VPN"_s, u"Disconnected"_s);
    // The spy has to exist before show(), or the one change it counts could be missed.
    QSignalSpy shown(&item, &StatusNotifierItem::shownChanged);
    QVERIFY(item.show());
    QVERIFY(waitForItem(watcher));
    // Registration at the watcher can come before the item knows it is shown, hence a second wait.
    QTRY_VERIFY(item.isShown());
    QCOMPARE(shown.size(), 1);

    // Registered under a name of the usual form, from the application's connection.
    const StatusNotifierWatcher::Item registered = watcher.items.first();
    QCOMPARE(registered.service,
             u"org.kde.StatusNotifierItem-%1-1"_s.arg(QCoreApplication::applicationPid()));
    QCOMPARE(registered.sender, QDBusConnection::sessionBus().baseService());

    TrayHostView host(registered.service);
    QCOMPARE(host.property(u"Id"_s).toString(), u"com.orvantis.KelvraVPN"_s);
    QCOMPARE(host.property(u"Title"_s).toString(), u"Kelvra VPN"_s);
    QCOMPARE(host.property(u"Category"_s).toString(), u"ApplicationStatus"_s);
    QCOMPARE(host.property(u"Status"_s).toString(), u"Active"_s);
    // False tells the host that a click may activate the item instead of just opening its menu.
    QCOMPARE(host.property(u"ItemIsMenu"_s).toBool(), false);
    QCOMPARE(host.menuPath(), u"/MenuBar"_s);
    const StatusNotifierToolTip toolTip = host.toolTip();
    QCOMPARE(toolTip.title, u"Kelvra VPN"_s);
    QCOMPARE(toolTip.text, u"Disconnected"_s);

    // The picture at every size, ARGB in network byte order: the middle is the red square,
    // the corner is clear.
    const QList<StatusNotifierPixmap> pixmaps = host.iconPixmaps();
    QCOMPARE(pixmaps.size(), StatusNotifierItem::iconSizes().size());
    for (const StatusNotifierPixmap& pixmap : pixmaps) {
        // Four bytes a pixel and no padding between rows, so a 24 by 24 picture has 2304 bytes.
        QCOMPARE(pixmap.pixels.size(), qsizetype(pixmap.width) * pixmap.height * 4);
        // Rows follow each other from the top: in a 24 by 24 picture, pixel (12, 12) starts at
        // byte (12 * 24 + 12) * 4 = 1200.
        const auto pixel = [&](int x, int y) {
            return pixmap.pixels.mid((qsizetype(y) * pixmap.width + x) * 4, 4);
        };
        // Alpha, red, green, blue. The length is given because the zero bytes would otherwise end
        // the string early.
        QCOMPARE(pixel(pixmap.width / 2, pixmap.height / 2), QByteArray("\xff\xff\x00\x00", 4));
        // Only alpha counts here, as a clear pixel's colour is not seen.
        QCOMPARE(pixel(0, 0).at(0), '\0');
    }

    // A change is announced, and the host reads it anew.
    QSignalSpy newToolTip(&item, &StatusNotifierItem::newToolTip);
    item.setToolTip(u"Kelvra VPN"_s, u"Connected"_s);
    // Checked without a wait: setToolTip has to emit the signal before it returns.
    QCOMPARE(newToolTip.size(), 1);
    QCOMPARE(host.toolTip().text, u"Connected"_s);
}

void TestStatusNotifierItem::followsTheWatcherAndItsHost()
{
    StatusNotifierItem item(u"com.orvantis.KelvraVPN"_s, u"Kelvra VPN"_s);
    item.setIconSource(m_icon);
    // show() succeeds without a watcher; whether a tray displays the item is told by isShown()
    // alone.
    QVERIFY(item.show());
    // A fixed wait, because isShown() is expected to stay false and a retrying check would pass at
    // once.
    QTest::qWait(200);
    QVERIFY(!item.isShown()); // no tray at all

    // Held by pointer so that the steps below can destroy the watcher and start another while the
    // item lives on.
    auto watcher = std::make_unique<StatusNotifierWatcher>();
    // Set before start(), so the item finds no host from its first look at the watcher.
    watcher->hostRegistered = false;
    QVERIFY(watcher->start());
    QVERIFY(waitForItem(*watcher));
    QTest::qWait(200);
    QVERIFY(!item.isShown()); // a watcher, but nothing draws the items

    // Each step starts from the state the one before left, so the order matters. After "watcher
    // goes" the pointer is empty, and only "watcher comes back" may follow.
    const struct
    {
        const char* step;
        bool shown;
    } steps[] = {{"host comes", true},
                 {"host goes", false},
                 {"host comes", true},
                 {"watcher goes", false},
                 {"watcher comes back", true}};
    for (const auto& step : steps) {
        const QByteArray name(step.step);
        if (name == "host comes") {
            watcher->setHostRegistered(true);
        } else if (name == "host goes") {
            watcher->setHostRegistered(false);
        } else if (name == "watcher goes") {
            watcher.reset();
        } else {
            // The new watcher has its host from the start, and show() is not called again: the
            // item has to notice the name's return by itself.
            watcher = std::make_unique<StatusNotifierWatcher>();
            QVERIFY(watcher->start());
            QVERIFY2(waitForItem(*watcher), "the item registers again");
        }
        QTRY_COMPARE_WITH_TIMEOUT(item.isShown(), step.shown, 5000);
    }
}

void TestStatusNotifierItem::theMenuTellsTheHostWhatChanged()
{
    StatusNotifierWatcher watcher;
    QVERIFY(watcher.start());
    StatusNotifierItem item(u"com.orvantis.KelvraVPN"_s, u"Kelvra VPN"_s);
    DBusMenu* menu = item.menu();
    // An entry is its id, label, whether it is enabled and whether it is a separator.
    menu->setEntries({{1, u"Disconnected"_s, false, false},
                      {2, u"Connect"_s, true, false},
                      {3, {}, true, true},
                      {4, u"Quit_now"_s, true, false}});
    QVERIFY(item.show());
    QVERIFY(waitForItem(watcher));
    TrayHostView host(watcher.items.first().service);

    const QList<TrayHostView::MenuEntry> entries = host.menu();
    QCOMPARE(entries.size(), 4);
    QCOMPARE(entries[0].label, u"Disconnected"_s);
    QVERIFY(!entries[0].enabled);
    QCOMPARE(entries[1].label, u"Connect"_s);
    QVERIFY(entries[1].enabled);
    QVERIFY(entries[2].separator);
    QCOMPARE(entries[3].label, u"Quit__now"_s); // a real underscore, not a mnemonic

    // The spies and the revision come after the first setEntries, so they cover the later changes
    // only.
    QSignalSpy properties(menu, &DBusMenu::itemsPropertiesUpdated);
    QSignalSpy layout(menu, &DBusMenu::layoutUpdated);
    const uint revision = menu->revision();
    // The same items: only what changed is sent.
    menu->setEntries({{1, u"Connected"_s, false, false},
                      {2, u"Disconnect"_s, true, false},
                      {3, {}, true, true},
                      {4, u"Quit_now"_s, true, false}});
    QCOMPARE(layout.size(), 0);
    QCOMPARE(properties.size(), 1);
    const auto updated = properties.first().first().value<QList<DBusMenuItem>>();
    // Items 1 and 2 have new labels; 3 and 4 are as before and are left out.
    QCOMPARE(updated.size(), 2);
    QCOMPARE(updated[0].properties.value(u"label"_s).toString(), u"Connected"_s);
    QCOMPARE(updated[1].properties.value(u"label"_s).toString(), u"Disconnect"_s);
    // Other items: a new layout.
    menu->setEntries({{1, u"Connected"_s, false, false}, {4, u"Quit"_s, true, false}});
    QCOMPARE(layout.size(), 1);
    // Counted from before both updates: the two together raise the revision by one.
    QCOMPARE(menu->revision(), revision + 1);
    QCOMPARE(host.menu().size(), 2);
}

void TestStatusNotifierItem::theHostsClicksReachTheApplication()
{
    StatusNotifierWatcher watcher;
    QVERIFY(watcher.start());
    StatusNotifierItem item(u"com.orvantis.KelvraVPN"_s, u"Kelvra VPN"_s);
    item.menu()->setEntries({{1, u"Status"_s, false, false}, {2, u"Open"_s, true, false}});
    QSignalSpy triggered(item.menu(), &DBusMenu::triggered);
    QSignalSpy activated(&item, &StatusNotifierItem::activated);
    QVERIFY(item.show());
    QVERIFY(waitForItem(watcher));
    TrayHostView host(watcher.items.first().service);

    QVERIFY(host.click(u"Status"_s)); // disabled: answered, nothing happens
    QVERIFY(host.click(u"Open"_s));
    QTRY_COMPARE(triggered.size(), 1);
    // The first recorded trigger has id 2, so the earlier click on the disabled entry 1 caused
    // none.
    QCOMPARE(triggered.first().first().toInt(), 2);

    // An item that is not there is an error for the host.
    QDBusMessage call = QDBusMessage::createMethodCall(watcher.items.first().service, u"/MenuBar"_s,
                                                       u"com.canonical.dbusmenu"_s, u"Event"_s);
    // The id, the event, its data as a D-Bus variant and an unsigned timestamp. No entry has id
    // 42.
    call << 42 << u"clicked"_s << QVariant::fromValue(QDBusVariant(QVariant(0))) << 0u;
    // BlockWithGui keeps the event loop running during the call, which the item needs to answer
    // since it lives in this same process.
    QCOMPARE(desktopBus().call(call, QDBus::BlockWithGui).type(), QDBusMessage::ErrorMessage);

    // The token a host sends before a click goes with it.
    QDBusMessage token = QDBusMessage::createMethodCall(
        watcher.items.first().service, u"/StatusNotifierItem"_s, u"org.kde.StatusNotifierItem"_s,
        u"ProvideXdgActivationToken"_s);
    token << u"token-1"_s;
    QCOMPARE(desktopBus().call(token, QDBus::BlockWithGui).type(), QDBusMessage::ReplyMessage);
    // The token came in a call of its own, so it has to be kept until this activation hands it on.
    QVERIFY(host.activate());
    QTRY_COMPARE(activated.size(), 1);
    QCOMPARE(activated.first().first().toString(), u"token-1"_s);
    QVERIFY(host.activate());
    QTRY_COMPARE(activated.size(), 2);
    QCOMPARE(activated.last().first().toString(), QString()); // used once
}

// A QCoreApplication is enough, so the test needs no display even though it has the icon drawn.
QTEST_GUILESS_MAIN(TestStatusNotifierItem)
#include "test_status_notifier_item.moc"
