/*
 * Drives the dashboard in a real window and checks what its items show and where they stand. Each
 * test gets a new fixture and window from init(), and cleanup() drops the fixture again, so
 * nothing needs undoing for the next test. A test usually builds a snapshot or an update feed,
 * hands it to serve(), then finds items by object name below dashboard() and compares their texts,
 * visibility and geometry. Checks that depend on a later layout or frame are retried instead of
 * read once. Tunnel states come from the fixture's vpnService, and links the screen opens end up
 * in OpenedLinks.
 */
#include "adaptive_columns.h"
#include "section_catalog.h"
#include "window_fixture.h"

#include "test_support.h"

#include <QAccessible>
#include <QDesktopServices>
#include <QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(KelvraPlugin)

using namespace kelvra;
using namespace Qt::StringLiterals;

namespace {

// Catches what the screens hand the system to open, instead of starting a browser.
class OpenedLinks : public QObject
{
    Q_OBJECT

public:
    // The handlers hold for the whole process, so an object of this class has to exist before the
    // click that opens a link. Qt calls the slot by its name, "open", which must therefore stay a
    // slot that takes one URL.
    OpenedLinks()
    {
        QDesktopServices::setUrlHandler(u"https"_s, this, "open");
        QDesktopServices::setUrlHandler(u"http"_s, this, "open");
    }
    // Gives both schemes back to the system, so links opened after this object's life are no
    // longer collected.
    ~OpenedLinks() override
    {
        QDesktopServices::unsetUrlHandler(u"https"_s);
        QDesktopServices::unsetUrlHandler(u"http"_s);
    }
    // In the order of opening and with duplicates, so a link that is opened twice fails an exact
    // comparison.
    QList<QUrl> urls;

public Q_SLOTS:
    void open(const QUrl& url) { urls.append(url); }
};

// Keeps the order of the items and doesn't leave out hidden ones; callers that want only what is
// shown pass the list through visibleItems() first.
QStringList texts(const QList<QQuickItem*>& items)
{
    QStringList texts;
    for (const QQuickItem* item : items)
        texts.append(text(item));
    return texts;
}

// The top edge in the window's own coordinates, which makes items with different parents
// comparable.
qreal sceneY(const QQuickItem* item)
{
    return item->mapToScene(QPointF(0, 0)).y();
}

// The titles of the feed rows below root, from the top down.
QStringList rowTitles(QQuickItem* root)
{
    QList<QQuickItem*> rows = findItems(root, u"feedRow"_s);
    // Sorted by position, as the order of items in the tree need not be the order on the screen.
    // y() is relative to the parent, so the rows have to share one.
    std::sort(rows.begin(), rows.end(),
              [](QQuickItem* a, QQuickItem* b) { return a->y() < b->y(); });
    QStringList titles;
    for (QQuickItem* row : rows)
        titles.append(text(findItem(row, u"feedTitle"_s)));
    return titles;
}

} // namespace

class TestDashboardView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void putsTheUpdateAboveTheOfflineNotice();
    void previewsTheFirstFourItemsOfEachSection();
    void emptySnapshotShowsOnlyTheHeaderAndTheTunnel();
    void showsTheLiveTunnelAboveTheBackendsTiles();
    void rowsShowUnreadAndOptionalTexts();
    void tilesShowLabelValueAndDetail();
    void reloadKeepsTheRowsAndTilesThatStay();
    void updateBannerTextsAndDownloadLink_data();
    void updateBannerTextsAndDownloadLink();
    void gridFitsColumnsToTheWidth();
    void tilesNeverBreakAWord();
    void everyTextAndControlHasAnAccessibleName();

private:
    // Looked up on every call, never stored, since each test has a window of its own.
    QQuickItem* dashboard() const { return WindowFixture::detail(m_window); }

    // Declared before m_fixture and so destroyed after it.
    TestHome m_home;
    std::unique_ptr<WindowFixture> m_fixture;
    // Set anew by init() and not deleted here; it is of use only between init() and cleanup().
    QQuickWindow* m_window = nullptr;
};

// A check that fails here makes Qt Test skip the test function, so the tests can rely on an
// exposed window.
void TestDashboardView::init()
{
    m_fixture = std::make_unique<WindowFixture>();
    m_window = m_fixture->open();
    QVERIFY(m_window);
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

// Runs after a failed test as well. A failed check returns from its test at once, so this is the
// place for clean-up that must not be missed.
void TestDashboardView::cleanup()
{
    m_fixture.reset();
}

void TestDashboardView::putsTheUpdateAboveTheOfflineNotice()
{
    // The snapshot fails (404 below this base URL) while the update feed answers.
    m_fixture->viewModel.settings()->setBaseURL(m_fixture->backend.baseUrl().toString() +
                                                u"/gone"_s);
    QVERIFY(m_fixture->serve(m_window, {}, R"({"version":"1.4.0","notes":"Faster"})"));
    QVERIFY(m_fixture->viewModel.isOffline());

    QQuickItem* header = findItem(dashboard(), u"header"_s);
    QQuickItem* update = findItem(dashboard(), u"updateBanner"_s);
    QQuickItem* offline = findItem(dashboard(), u"offlineBanner"_s);
    QQuickItem* grid = findItem(dashboard(), u"metricGrid"_s);
    // Tested for null before the geometry is read; a missing item then fails the test instead of
    // crashing it.
    QVERIFY(header && update && offline && grid);
    QVERIFY(update->isVisible() && offline->isVisible());
    // The column places the banners when it is next polished, before the frame that shows them.
    QTRY_VERIFY(sceneY(header) < sceneY(update));
    // Only the first comparison is retried. Once the column has placed the update banner, the
    // items below it have their places too.
    QVERIFY(sceneY(update) < sceneY(offline));
    QVERIFY(sceneY(offline) < sceneY(grid));
    QCOMPARE(text(findItem(offline, u"offlineText"_s)),
             u"Offline \u2014 showing sample data. Check your network connection, then reload."_s);
    QCOMPARE(findItem(offline, u"offlineIcon"_s)->property("iconName").toString(),
             u"network-wireless-offline-symbolic"_s);

    // Back online, and the feed offers nothing newer: both go.
    m_fixture->viewModel.settings()->setBaseURL(m_fixture->backend.baseUrl().toString());
    QVERIFY(m_fixture->serve(m_window, DevBackend::builtInSnapshot(), R"({"version":"0.9"})"));
    // The two banners go in different ways: the update banner's item is gone from the tree, while
    // the offline banner's item stays and is only hidden.
    QVERIFY(!findItem(dashboard(), u"updateBanner"_s));
    QVERIFY(!offline->isVisible());
}

void TestDashboardView::previewsTheFirstFourItemsOfEachSection()
{
    SnapshotDocument document;
    // Six items for Locations with one for Devices in between, so a preview that took the first
    // rows of the snapshot without regard to their section would be caught.
    for (int n = 1; n <= 6; ++n) {
        document.item({{u"id"_s, u"loc-%1"_s.arg(n)}, {u"section"_s, u"Locations"_s}});
        if (n == 2)
            document.item({{u"id"_s, u"dev"_s}, {u"section"_s, u"Devices"_s}});
    }
    // Section names count with their case: "locations" is no section, and this item turns up
    // neither in a preview nor among the six rows of the Locations screen.
    document.item({{u"id"_s, u"stray"_s}, {u"section"_s, u"locations"_s}});
    QVERIFY(m_fixture->serve(m_window, document.json()));

    const QList<QQuickItem*> previews = findItems(dashboard(), u"sectionPreview"_s);
    // One preview per section, empty ones included, in the order Status, Locations, Devices,
    // Activity. The indexes below rely on that order.
    QCOMPARE(previews.size(), 4);
    QCOMPARE(texts(visibleItems(findItems(dashboard(), u"sectionTitle"_s))),
             QStringList({u"Locations"_s, u"Devices"_s}));
    QVERIFY(!previews[0]->isVisible() && !previews[3]->isVisible()); // Status and Activity
    // The empty Status section takes no room: Locations follows the tunnel's state (no metrics
    // here).
    QQuickItem* tunnel = findItem(dashboard(), u"tunnelSection"_s);
    // One gap of 16 and no more: a hidden Status preview or metric grid that still took part in
    // the layout would add another.
    QCOMPARE(sceneY(previews[1]), sceneY(tunnel) + tunnel->height() + 16);
    // The first four of the six, in the order of the snapshot.
    QCOMPARE(texts(findItems(previews[1], u"feedTitle"_s)),
             QStringList({u"Title loc-1"_s, u"Title loc-2"_s, u"Title loc-3"_s, u"Title loc-4"_s}));
    QCOMPARE(texts(findItems(previews[2], u"feedTitle"_s)), QStringList({u"Title dev"_s}));
    QCOMPARE(findItem(previews[1], u"sectionIcon"_s)->property("iconName").toString(),
             u"web-browser-symbolic"_s);

    // The section's own screen lists all six, in the same order.
    QQuickItem* screen = WindowFixture::show(m_window, u"section"_s, SectionCatalog::Locations);
    QQuickItem* list = findItem(screen, u"feedList"_s);
    QVERIFY(list);
    // Retried because the list creates its rows as it is laid out.
    QTRY_COMPARE(findItems(list, u"feedRow"_s).size(), 6);
    QCOMPARE(rowTitles(list), QStringList({u"Title loc-1"_s, u"Title loc-2"_s, u"Title loc-3"_s,
                                           u"Title loc-4"_s, u"Title loc-5"_s, u"Title loc-6"_s}));
}

void TestDashboardView::emptySnapshotShowsOnlyTheHeaderAndTheTunnel()
{
    // A document without items or metrics; only the headline is set, and it becomes the subtitle.
    SnapshotDocument document;
    document.headline = u"Nothing here"_s;
    QVERIFY(m_fixture->serve(m_window, document.json()));

    QQuickItem* header = findItem(dashboard(), u"header"_s);
    QCOMPARE(text(findItem(header, u"screenTitle"_s)), u"Kelvra VPN"_s);
    QCOMPARE(text(findItem(header, u"screenSubtitle"_s)), u"Nothing here"_s);
    QVERIFY(!findItem(dashboard(), u"metricGrid"_s)->isVisible());
    QVERIFY(!findItem(dashboard(), u"offlineBanner"_s)->isVisible());
    QVERIFY(visibleItems(findItems(dashboard(), u"sectionPreview"_s)).isEmpty());
    // Nothing below the tunnel's state takes room.
    QQuickItem* tunnel = findItem(dashboard(), u"tunnelSection"_s);
    QQuickItem* content = header->parentItem();
    // Header, one gap of 16 and the tunnel's section make up the whole height. Any hidden item
    // that kept its room would make the content taller.
    QCOMPARE(content->implicitHeight(), header->height() + 16 + tunnel->height());
}

// What the tunnel is, not what the backend says about it, with the Connection screen's button.
void TestDashboardView::showsTheLiveTunnelAboveTheBackendsTiles()
{
    // The backend's tile says "Protected" whatever the tunnel does, so a status text taken from
    // the backend would fail the checks below.
    QVERIFY(m_fixture->serve(
        m_window, SnapshotDocument().metric(u"m"_s, u"Connection"_s, u"Protected"_s).json()));
    m_fixture->vpn.setConfig(VPNConfig{u"vpn.example.net"_s, QString(), u"alice"_s});
    // Waits until the service has been asked to load, so that the states set below come after it.
    QTRY_VERIFY(m_fixture->vpnService.calls.contains(u"load"_s));
    QQuickItem* tunnel = findItem(dashboard(), u"tunnelSection"_s);
    QVERIFY(sceneY(tunnel) < sceneY(findItem(dashboard(), u"metricGrid"_s)));

    m_fixture->vpnService.moveTo(TunnelState::disconnected);
    QTRY_COMPARE(text(findItem(tunnel, u"statusText"_s)), u"Disconnected"_s);
    QVERIFY(findItem(tunnel, u"connectButton"_s)->isVisible());
    m_fixture->vpnService.moveTo(TunnelState::connected);
    // Not retried: the text must already have changed when moveTo() returns.
    QCOMPARE(text(findItem(tunnel, u"statusText"_s)), u"Connected"_s);
    QQuickItem* disconnect = findItem(tunnel, u"disconnectButton"_s);
    QVERIFY(disconnect->isVisible() && disconnect->isEnabled());
    // Drops the earlier calls, so that "stop" has to be the only one the button causes.
    m_fixture->vpnService.calls.clear();
    // Emits the button's signal without a mouse. That would work on a hidden or disabled button
    // too, hence the check of both just before.
    QMetaObject::invokeMethod(disconnect, "clicked");
    QCOMPARE(m_fixture->vpnService.calls, QStringList{u"stop"_s});
    m_fixture->vpn.setConfig(VPNConfig{});
}

void TestDashboardView::rowsShowUnreadAndOptionalTexts()
{
    // Four cases: nothing set, unread set to false, everything set, and texts that are there but
    // empty. A missing "unread" counts as read.
    QVERIFY(m_fixture->serve(
        m_window, SnapshotDocument()
                      .item({{u"id"_s, u"absent"_s}})
                      .item({{u"id"_s, u"read"_s}, {u"unread"_s, false}})
                      .item({{u"id"_s, u"unread"_s},
                             {u"unread"_s, true},
                             {u"meta"_s, u"2h ago"_s},
                             {u"badge"_s, u"New"_s}})
                      .item({{u"id"_s, u"empty"_s}, {u"meta"_s, u""_s}, {u"badge"_s, u""_s}})
                      .json()));
    const QList<QQuickItem*> rows = findItems(dashboard(), u"feedRow"_s);
    QCOMPARE(rows.size(), 4);

    // About 57, 73 and 171 of 255. QColor keeps 16 bits for each channel, so the same colour made
    // from 8-bit values would not compare equal.
    const QColor accent = QColor::fromRgbF(0.2235f, 0.2863f, 0.6706f);
    // What each row should show, by index, in the order of the items above: absent, read, unread,
    // empty. The last one marks the difference between a missing text, which is hidden, and an
    // empty one, which is shown.
    const struct
    {
        bool unread;
        bool meta;
        bool badge;
    } expected[] = {
        {false, false, false}, {false, false, false}, {true, true, true}, {false, true, true}};
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QQuickItem* row = rows[i];
        const QString id = row->property("itemId").toString();
        QQuickItem* dot = findItem(row, u"unreadDot"_s);
        QQuickItem* title = findItem(row, u"feedTitle"_s);
        const QFont font = title->property("font").value<QFont>();
        // A read row keeps its dot, faded to 0.35 and in another colour, instead of hiding it.
        if (expected[i].unread) {
            QCOMPARE(dot->property("color").value<QColor>(), accent);
            QCOMPARE(dot->opacity(), 1.0);
            QCOMPARE(font.weight(), QFont::DemiBold);
        } else {
            QVERIFY2(dot->property("color").value<QColor>() != accent, qPrintable(id));
            QCOMPARE(dot->opacity(), 0.35);
            QCOMPARE(font.weight(), QFont::Normal);
        }
        // The dot has the same size in either state, so the title doesn't move when a row is read.
        QCOMPARE(dot->width(), 9.0);
        QCOMPARE(dot->height(), 9.0);
        QCOMPARE(findItem(row, u"feedMeta"_s)->isVisible(), expected[i].meta);
        QCOMPARE(findItem(row, u"feedBadge"_s)->isVisible(), expected[i].badge);
        // The spacer is always there, so the texts keep to the leading edge.
        QVERIFY(findItem(row, u"spacer"_s)->isVisible());
        // 9 for the dot and 12 for the gap: every title starts at 21, whatever else the row shows.
        QCOMPARE(title->mapToItem(row, QPointF(0, 0)).x(), 9.0 + 12.0);
    }
    QCOMPARE(text(findItem(rows[2], u"feedMeta"_s)), u"2h ago"_s);
    QCOMPARE(text(findItem(rows[2], u"feedBadge"_s)), u"New"_s);
    // An empty badge still draws its padded capsule.
    QQuickItem* emptyBadge = findItem(rows[3], u"feedBadge"_s);
    QCOMPARE(text(emptyBadge), QString());
    // With no text the width is the capsule's side padding alone.
    QCOMPARE(emptyBadge->width(), 14.0);
    QVERIFY(emptyBadge->height() > 4.0);
}

void TestDashboardView::tilesShowLabelValueAndDetail()
{
    // Four kinds of detail: a text, null, an empty string and no key at all.
    QVERIFY(m_fixture->serve(m_window, SnapshotDocument()
                                           .metric(u"a"_s, u"Data used"_s, u"this month"_s)
                                           .metric(u"b"_s, u"stra\u00dfe"_s, QJsonValue::Null)
                                           .metric(u"c"_s, u"Empty"_s, u""_s)
                                           .metric(u"d"_s, u"Absent"_s, QJsonValue::Undefined)
                                           .json()));
    const QList<QQuickItem*> cards = findItems(dashboard(), u"metricCard"_s);
    QCOMPARE(cards.size(), 4);
    // Labels are shown in capitals by Unicode's rules, not letter by letter: the sharp s becomes
    // two letters, so six characters turn into the seven of "STRASSE".
    QCOMPARE(texts(visibleItems(findItems(dashboard(), u"metricLabel"_s))),
             QStringList({u"DATA USED"_s, u"STRASSE"_s, u"EMPTY"_s, u"ABSENT"_s}));
    // No value is given above; 42 is what metric() puts in by itself.
    QCOMPARE(text(findItem(cards[0], u"metricValue"_s)), u"42"_s);
    // Null and a missing key hide the detail line, while an empty string still shows it, empty.
    const bool detailShown[] = {true, false, true, false};
    for (qsizetype i = 0; i < cards.size(); ++i) {
        QCOMPARE(findItem(cards[i], u"metricDetail"_s)->isVisible(), detailShown[i]);
        // Tiles keep one width whatever their texts are.
        QCOMPARE(cards[i]->width(), cards[0]->width());
    }
    QCOMPARE(text(findItem(cards[0], u"metricDetail"_s)), u"this month"_s);
}

void TestDashboardView::reloadKeepsTheRowsAndTilesThatStay()
{
    // The first word of a title serves as the id: "b" and "b renamed" are both item b, so the
    // second snapshot changes its title and not its identity.
    const auto document = [](const QStringList& titles, const QString& detail) {
        SnapshotDocument document;
        document.metric(u"m"_s, u"Data"_s, detail);
        for (const QString& title : titles)
            document.item({{u"id"_s, title.section(u' ', 0, 0)},
                           {u"section"_s, u"Devices"_s},
                           {u"title"_s, title}});
        return document.json();
    };
    QVERIFY(m_fixture->serve(m_window, document({u"a"_s, u"b"_s, u"c"_s}, u"this month"_s)));
    // Index 2 is Devices. value() gives null instead of failing an assertion if there are fewer
    // previews.
    QQuickItem* preview = findItems(dashboard(), u"sectionPreview"_s).value(2);
    QVERIFY(preview);
    const QList<QQuickItem*> rows = findItems(preview, u"feedRow"_s);
    QCOMPARE(rows.size(), 3);
    // A QPointer turns null when its item is deleted, so the pointers show after the reload which
    // rows were kept and which were destroyed and built again.
    QList<QPointer<QQuickItem>> kept(rows.begin(), rows.end());
    const QPointer<QQuickItem> card = findItem(dashboard(), u"metricCard"_s);

    // b changes, d comes, a goes; the rows of b and c and the tile are the same items.
    QVERIFY(m_fixture->serve(m_window, document({u"b renamed"_s, u"c"_s, u"d"_s}, u"this week"_s)));
    // Row a has left the snapshot, so its item must be deleted, not merely hidden.
    QVERIFY(!kept[0]);
    QVERIFY(kept[1] && kept[2] && card);
    // The kept item must also take on the new title; a row that stayed but went stale would fail
    // here.
    QCOMPARE(text(findItem(kept[1], u"feedTitle"_s)), u"b renamed"_s);
    QCOMPARE(text(findItem(card, u"metricDetail"_s)), u"this week"_s);
    // Retried, as the titles are sorted by position and the rows move up only with the next
    // layout.
    QTRY_COMPARE(rowTitles(preview), QStringList({u"b renamed"_s, u"c"_s, u"d"_s}));
}

void TestDashboardView::updateBannerTextsAndDownloadLink_data()
{
    QTest::addColumn<QByteArray>("feed");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("notes"); // empty: no notes line
    QTest::addColumn<QString>("opens"); // empty: no Download button

    // With both links in the feed, download_url goes before app_store_url.
    QTest::newRow("both links") << QByteArray(R"({"version":"1.4.0","notes":"Faster",)"
                                              R"("download_url":"https://kelvra.net/get",)"
                                              R"("app_store_url":"https://store.example/k"})")
                                << u"Update available \u2014 v1.4.0"_s << u"Faster"_s
                                << u"https://kelvra.net/get"_s;
    // The store link is used when the feed has no download_url. Without a "notes" key the notes
    // line stays hidden, and the row below shows the same for empty notes.
    QTest::newRow("store only") << QByteArray(R"({"version":"2.0",)"
                                              R"("app_store_url":"https://store.example/k"})")
                                << u"Update available \u2014 v2.0"_s << QString()
                                << u"https://store.example/k"_s;
    // The feed names no link: the build's store page is offered instead.
    QTest::newRow("no link") << QByteArray(R"({"version":"3.0.1","notes":""})")
                             << u"Update available \u2014 v3.0.1"_s << QString()
                             << u"https://apps.kelvra.net/search?term=Kelvra%20VPN"_s;
}

void TestDashboardView::updateBannerTextsAndDownloadLink()
{
    QFETCH(QByteArray, feed);
    QFETCH(QString, title);
    QFETCH(QString, notes);
    QFETCH(QString, opens);

    QVERIFY(m_fixture->serve(m_window, DevBackend::builtInSnapshot(), feed));
    QQuickItem* banner = findItem(dashboard(), u"updateBanner"_s);
    QVERIFY(banner && banner->isVisible());
    QCOMPARE(text(findItem(banner, u"updateTitle"_s)), title);
    QQuickItem* notesLabel = findItem(banner, u"updateNotes"_s);
    QCOMPARE(notesLabel->isVisible(), !notes.isEmpty());
    // A hidden notes line must be empty as well, so no notes from elsewhere remain in it.
    QCOMPARE(text(notesLabel), notes);

    QQuickItem* button = findItem(banner, u"downloadButton"_s);
    QCOMPARE(button->isVisible(), !opens.isEmpty());
    if (opens.isEmpty())
        return;
    QCOMPARE(text(button), u"Download"_s);
    // Created before the click, so the link lands here and not in a browser.
    OpenedLinks opened;
    // A real click on the middle of the button, in window coordinates, so the button must also be
    // where it seems to be, with nothing on top that takes the click.
    QTest::mouseClick(
        m_window, Qt::LeftButton, {},
        button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
    // Expects exactly one URL; opening both links, or the same one twice, fails.
    QTRY_COMPARE(opened.urls, QList<QUrl>({QUrl(opens)}));
}

void TestDashboardView::gridFitsColumnsToTheWidth()
{
    SnapshotDocument document;
    for (int n = 0; n < 8; ++n)
        document.metric(QString::number(n), u"M"_s, u"d"_s);
    QVERIFY(m_fixture->serve(m_window, document.json()));
    QQuickItem* grid = findItem(dashboard(), u"metricGrid"_s);

    // Narrower twice and then much wider, so the grid has to give up columns and also win them
    // back.
    for (int windowWidth : {1000, 700, 640, 1600}) {
        m_window->resize(windowWidth, 680);
        QQuickItem* sidebar = findItem(m_window->contentItem(), u"sidebar"_s);
        QQuickItem* detail = findItem(m_window->contentItem(), u"detail"_s);
        // The split view lays its columns out on the next frame; the handle sits between them.
        QTRY_VERIFY(qAbs(windowWidth - sidebar->width() - detail->width()) < 10);
        const QList<QQuickItem*> cards = findItems(grid, u"metricCard"_s);
        QCOMPARE(cards.size(), 8);
        // Reads the property afresh on each call, so that the retry below sees the current count
        // and not an old one.
        const auto columnsNow = [grid] {
            return grid->property("columns").toInt();
        };
        // Both sides are worked out again on every try, so the count is compared with the width
        // the grid has at that moment. The 12 is the gap that the loop below checks between tiles.
        QTRY_COMPARE(columnsNow(), AdaptiveColumns::countFor(grid->width(), 150, 12));
        // Fixed from here on, once the count has settled, for use as an index and as the loop's
        // limit.
        const int columns = columnsNow();
        // Laid out once the last tile of the first row reaches the trailing edge.
        QTRY_VERIFY(qAbs(cards[columns - 1]->x() + cards[columns - 1]->width() - grid->width()) <
                    1);
        // The first row holds `columns` tiles of one width, 12 apart, filling the grid.
        for (int i = 1; i < columns; ++i) {
            QCOMPARE(cards[i]->y(), cards[0]->y());
            QCOMPARE(cards[i]->width(), cards[0]->width());
            // Positions are snapped to whole pixels.
            QVERIFY(qAbs(cards[i]->x() - (cards[i - 1]->x() + cards[i - 1]->width() + 12)) <= 1);
        }
        // With eight columns all eight tiles stand in one row, and there is no second row to
        // check.
        if (columns < 8)
            QVERIFY(cards[columns]->y() > cards[0]->y());
        // The narrowest window still has room for two.
        if (windowWidth == 640)
            QCOMPARE(columns, 2);
        if (windowWidth == 1600)
            QVERIFY(columns >= 7);
    }
}

// The widths where the tiles are narrowest (many columns, few tiles) and the usual one: no
// text of a tile breaks inside a word.
void TestDashboardView::tilesNeverBreakAWord()
{
    SnapshotDocument document;
    document.metric(u"a"_s, u"Connections"_s, u"Zürich 2 · WireGuard"_s)
        .metric(u"b"_s, u"Plan"_s, u"Professional"_s);
    // Replaces the first metric as a whole to give it a value of its own, a long single word that
    // has no place to wrap.
    document.metrics[0] = QJsonObject{{u"id"_s, u"a"_s},
                                      {u"label"_s, u"Connections"_s},
                                      {u"value"_s, u"Unprotected"_s},
                                      {u"detail"_s, u"Zürich 2 · WireGuard"_s}};
    QVERIFY(m_fixture->serve(m_window, document.json()));
    for (int windowWidth : {1000, 1400, 1500}) {
        m_window->resize(windowWidth, 680);
        // A plain wait, as there is no single value to retry on: each label has to be laid out at
        // the new width first.
        QTest::qWait(100);
        for (QQuickItem* card : findItems(dashboard(), u"metricCard"_s)) {
            for (const char* name : {"metricLabel", "metricValue", "metricDetail"}) {
                QQuickItem* label = findItem(card, QString::fromLatin1(name));
                // The detail line is hidden on tiles without one, and its geometry says nothing
                // then.
                if (!label->isVisible())
                    continue;
                const QString shown = text(label);
                // Wrapping at spaces gives at most one line per word: "Zürich 2 · WireGuard" is
                // four words and may take four lines, "Unprotected" must stay on one. More lines
                // than words means that a word was broken.
                const int words = int(shown.split(u' ', Qt::SkipEmptyParts).size());
                const QString where = QString::number(windowWidth) + u" "_s + shown;
                QVERIFY2(label->property("lineCount").toInt() <= words, qPrintable(where));
                // Catches the other way to fail, a word left whole that runs out of its label. The
                // half pixel allows for rounding.
                QVERIFY2(label->property("contentWidth").toReal() <= label->width() + 0.5,
                         qPrintable(where));
            }
        }
    }
    m_window->resize(1000, 680);
}

void TestDashboardView::everyTextAndControlHasAnAccessibleName()
{
    // Offline and with an update on offer, so that the texts and buttons of both banners are among
    // those checked.
    m_fixture->viewModel.settings()->setBaseURL(m_fixture->backend.baseUrl().toString() +
                                                u"/gone"_s);
    QVERIFY(m_fixture->serve(m_window, {}, R"({"version":"1.4.0","notes":"Faster"})"));
    QAccessible::setActive(true);

    // Every shown text and control below the window's content.
    QList<QQuickItem*> pending = {m_window->contentItem()};
    // Counted so that a walk that finds nothing, or very little, cannot pass.
    int checked = 0;
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        // Leaves out everything below a hidden item too, since its children are not queued.
        if (!item->isVisible())
            continue;
        // Queued before the tests below, so children are still visited when the item itself is
        // passed over as a plain container.
        pending.append(item->childItems());
        // Goes by the property's name and not by type, so any item that has a "text" property with
        // something in it counts as text.
        const QMetaObject* meta = item->metaObject();
        const bool isText =
            meta->indexOfProperty("text") >= 0 && !item->property("text").toString().isEmpty();
        // Tested by class name, because the C++ class behind the QML buttons is not part of Qt's
        // public headers.
        const bool isControl = item->inherits("QQuickAbstractButton");
        // A button's own text and icon are read as the button's name.
        bool insideButton = false;
        // Climbs through all parents, not just the nearest, as the label may sit several items
        // deep inside its button.
        for (QQuickItem* up = item->parentItem(); up && !insideButton; up = up->parentItem())
            insideButton = up->inherits("QQuickAbstractButton");
        if ((!isText && !isControl) || insideButton)
            continue;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item);
        QVERIFY2(accessible, meta->className());
        // Class, object name and text together, to tell which item failed among the many visited.
        const QString where = QString::fromLatin1(meta->className()) + u" "_s + item->objectName() +
                              u" "_s + item->property("text").toString();
        QVERIFY2(!accessible->text(QAccessible::Name).isEmpty(), qPrintable(where));
        QVERIFY2(accessible->role() != QAccessible::NoRole, qPrintable(where));
        ++checked;
    }
    QVERIFY(checked > 20);
    QAccessible::setActive(false);
}

QTEST_MAIN(TestDashboardView)
#include "test_dashboard_view.moc"
