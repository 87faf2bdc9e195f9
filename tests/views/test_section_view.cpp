/*
 * Opens the real window on served snapshots and checks what the section screens show: the empty
 * state, the switch to the list, scrolling and keys over 100,000 rows, and a reload. A test serves
 * a document through the fixture, goes to a section with WindowFixture::show and then looks up QML
 * items by name under the screen that returns. init() gives each test, and each data row, its own
 * window, and cleanup() drops the fixture, so item pointers must not be kept from one test to the
 * next. Row checks mostly poll, because a ListView builds its rows after its model changes.
 */
#include "section_catalog.h"
#include "window_fixture.h"

#include "test_support.h"

#include <QQmlExtensionPlugin>

// Pulls in the statically linked QML module; without it the engine would not find the module's
// types.
Q_IMPORT_QML_PLUGIN(KelvraPlugin)

using namespace kelvra;
using namespace Qt::StringLiterals;

class TestSectionView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void showsTheEmptyStateOfEachSection_data();
    void showsTheEmptyStateOfEachSection();
    void switchesToTheListWhenItemsArrive();
    void listsAHundredThousandItemsLazily();
    void reloadKeepsTheListWhereItWas();

private:
    // Declared before the fixture, so it is built first and destroyed last.
    TestHome m_home;
    std::unique_ptr<WindowFixture> m_fixture;
    // Set by each init() from the fixture's open(); not to be used after cleanup().
    QQuickWindow* m_window = nullptr;
};

// Qt Test skips the test function when a check in here fails, so the tests can rely on an exposed
// window.
void TestSectionView::init()
{
    m_fixture = std::make_unique<WindowFixture>();
    m_window = m_fixture->open();
    QVERIFY(m_window);
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TestSectionView::cleanup()
{
    m_fixture.reset();
}

// The expected texts are written out rather than taken from SectionCatalog, so a change there
// shows up here. The noun in the empty title need not be the section's title: Locations says "No
// Servers yet".
void TestSectionView::showsTheEmptyStateOfEachSection_data()
{
    QTest::addColumn<int>("section");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("emptyTitle");
    QTest::addColumn<QString>("emptyDescription");
    QTest::newRow("status") << int(SectionCatalog::Status) << u"Status"_s
                            << u"security-high-symbolic"_s << u"No Connections yet"_s
                            << u"New connections will appear here."_s;
    QTest::newRow("locations") << int(SectionCatalog::Locations) << u"Locations"_s
                               << u"web-browser-symbolic"_s << u"No Servers yet"_s
                               << u"New servers will appear here."_s;
    QTest::newRow("devices") << int(SectionCatalog::Devices) << u"Devices"_s
                             << u"kelvra-devices-symbolic"_s << u"No Devices yet"_s
                             << u"New devices will appear here."_s;
    QTest::newRow("activity") << int(SectionCatalog::Activity) << u"Activity"_s
                              << u"kelvra-activity-symbolic"_s << u"No Events yet"_s
                              << u"New events will appear here."_s;
}

void TestSectionView::showsTheEmptyStateOfEachSection()
{
    QFETCH(int, section);
    QFETCH(QString, title);
    QFETCH(QString, icon);
    QFETCH(QString, emptyTitle);
    QFETCH(QString, emptyDescription);

    // Items of the other sections, and of none, never show here.
    SnapshotDocument document;
    // For Devices this adds one item each for Status, Locations and Activity.
    for (int other : SectionCatalog::allCases()) {
        if (other != section)
            document.item({{u"section"_s, SectionCatalog::title(other)}});
    }
    // Section names are matched with their case: an item in "devices" does not belong to
    // "Devices".
    document.item({{u"section"_s, title.toLower()}});
    QVERIFY(m_fixture->serve(m_window, document.json()));

    QQuickItem* screen = WindowFixture::show(m_window, u"section"_s, section);
    QCOMPARE(text(findItem(screen, u"screenTitle"_s)), title);
    // The list stays in the tree while it is empty; it is hidden, not absent.
    QVERIFY(!findItem(screen, u"feedList"_s)->isVisible());
    QQuickItem* empty = findItem(screen, u"emptyState"_s);
    QVERIFY(empty->isVisible());
    QCOMPARE(findItem(empty, u"emptyIcon"_s)->property("iconName").toString(), icon);
    QCOMPARE(text(findItem(empty, u"emptyTitle"_s)), emptyTitle);
    QCOMPARE(text(findItem(empty, u"emptyDescription"_s)), emptyDescription);
}

void TestSectionView::switchesToTheListWhenItemsArrive()
{
    QVERIFY(m_fixture->serve(m_window, SnapshotDocument().json()));
    QQuickItem* screen = WindowFixture::show(m_window, u"section"_s, SectionCatalog::Devices);
    // Looked up once and used again after the next snapshot: new items must not rebuild the
    // screen.
    QQuickItem* list = findItem(screen, u"feedList"_s);
    QVERIFY(findItem(screen, u"emptyState"_s)->isVisible());

    QVERIFY(m_fixture->serve(
        m_window,
        SnapshotDocument().item({{u"id"_s, u"laptop"_s}, {u"section"_s, u"Devices"_s}}).json()));
    QVERIFY(list->isVisible());
    QVERIFY(!findItem(screen, u"emptyState"_s)->isVisible());
    QTRY_COMPARE(findItems(list, u"feedRow"_s).size(), 1);
    // The item was given no title, so this is the one SnapshotDocument fills in from the id.
    QCOMPARE(text(findItem(list, u"feedTitle"_s)), u"Title laptop"_s);

    // And back to none.
    QVERIFY(m_fixture->serve(m_window, SnapshotDocument().json()));
    QVERIFY(findItem(screen, u"emptyState"_s)->isVisible());
}

void TestSectionView::listsAHundredThousandItemsLazily()
{
    constexpr int total = 100000;
    SnapshotDocument document;
    for (int n = 0; n < total; ++n)
        document.item({{u"section"_s, u"Activity"_s}});
    QVERIFY(m_fixture->serve(m_window, document.json()));

    // The dashboard still previews four.
    QCOMPARE(findItems(WindowFixture::detail(m_window), u"feedRow"_s).size(), 4);

    QQuickItem* screen = WindowFixture::show(m_window, u"section"_s, SectionCatalog::Activity);
    QQuickItem* list = findItem(screen, u"feedList"_s);
    // The count comes from the model and covers every item, however few rows exist.
    QCOMPARE(list->property("count").toInt(), total);
    // Only the rows in view (and a few beyond) exist.
    QTRY_VERIFY(!findItems(list, u"feedRow"_s).isEmpty());
    // An upper bound only, since the exact number depends on the height of the view.
    QVERIFY(findItems(list, u"feedRow"_s).size() < 100);

    // Called by name, as ListView has no public C++ class.
    QVERIFY(QMetaObject::invokeMethod(list, "positionViewAtEnd"));
    QTRY_VERIFY([list] {
        for (QQuickItem* row : findItems(list, u"feedRow"_s)) {
            if (row->isVisible() && row->property("itemId").toString() == u"99999"_s)
                return true;
        }
        return false;
    }());
    // Rows left behind at the top must have been released, not piled up.
    QVERIFY(findItems(list, u"feedRow"_s).size() < 100);

    // The keyboard goes through all of them: a row, a screenful, either end. The current row
    // is always in view, with the focus ring on it.
    list->forceActiveFocus(Qt::TabFocusReason);
    const auto current = [list] {
        return list->property("currentIndex").toInt();
    };
    // mapToItem gives the row's place in the viewport, not in the scrolled content. One pixel is
    // allowed for rounding at the lower edge: in a list 600 high, a row 56 high may start at 545,
    // ending at 601. Without a current row the test on row stops before its height is read.
    const auto currentRowShows = [list] {
        auto* row = list->property("currentItem").value<QQuickItem*>();
        const QPointF top = row ? row->mapToItem(list, QPointF(0, 0)) : QPointF(-1, -1);
        return row && row->hasActiveFocus() && findItem(row, u"focusRing"_s)->isVisible() &&
               top.y() >= 0 && top.y() + row->height() <= list->height() + 1;
    };
    // The moves build on each other: End goes 0 to 99999, Home back to 0, Down to 1, Page Down to
    // some row p, Up to p - 1 and Page Up to 0 again. Reordering them breaks the from values.
    const struct
    {
        Qt::Key key;
        // -1: wherever the move before ended, as kept in before.
        int from;
        int to; // -1: more than one row on, but not at the end
    } moves[] = {{Qt::Key_End, 0, total - 1}, {Qt::Key_Home, total - 1, 0},
                 {Qt::Key_Down, 0, 1},        {Qt::Key_PageDown, 1, -1},
                 {Qt::Key_Up, -1, -1},        {Qt::Key_PageUp, -1, 0}};
    int before = 0;
    for (const auto& move : moves) {
        QCOMPARE(current(), move.from < 0 ? before : move.from);
        QTest::keyClick(m_window, move.key);
        if (move.to >= 0)
            QCOMPARE(current(), move.to);
        else if (move.key == Qt::Key_PageDown)
            QVERIFY2(current() > 2 && current() < total - 1,
                     qPrintable(QString::number(current())));
        else
            QCOMPARE(current(), before - 1);
        // The index is compared right after the key, but the view and the focus may follow later,
        // so this part polls.
        QTRY_VERIFY2(currentRowShows(), qPrintable(QString::number(current())));
        before = current();
    }
}

void TestSectionView::reloadKeepsTheListWhereItWas()
{
    // An empty renamed matches no id, so every title stays "Title n".
    const auto document = [](int count, const QString& renamed) {
        SnapshotDocument document;
        for (int n = 0; n < count; ++n) {
            const QString id = QString::number(n);
            document.item({{u"id"_s, id},
                           {u"section"_s, u"Devices"_s},
                           {u"title"_s, id == renamed ? u"Renamed"_s : u"Title "_s + id}});
        }
        return document.json();
    };
    QVERIFY(m_fixture->serve(m_window, document(300, {})));
    QQuickItem* screen = WindowFixture::show(m_window, u"section"_s, SectionCatalog::Devices);
    QQuickItem* list = findItem(screen, u"feedList"_s);
    QVERIFY(QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, 150),
                                      Q_ARG(int, 1 /* ListView.Beginning */)));
    const auto rowShowing = [list](const QString& id) -> QQuickItem* {
        for (QQuickItem* row : findItems(list, u"feedRow"_s)) {
            if (row->isVisible() && row->property("itemId").toString() == id)
                return row;
        }
        return nullptr;
    };
    QTRY_VERIFY(rowShowing(u"150"_s));
    // Read only once row 150 is showing, when the jump has taken effect.
    const qreal contentY = list->property("contentY").toReal();

    // A reload that renames a row in view and adds one at the end: the view stays put, and
    // the row in view shows its new title.
    QVERIFY(m_fixture->serve(m_window, document(301, u"151"_s)));
    QCOMPARE(list->property("count").toInt(), 301);
    // Compared at once and exactly: a reload that reset the list would send it back to the top.
    QCOMPARE(list->property("contentY").toReal(), contentY);
    // Row 151 lies just below row 150, which was put at the top, so it is in view without
    // scrolling.
    QTRY_COMPARE(text(findItem(rowShowing(u"151"_s), u"feedTitle"_s)), u"Renamed"_s);
}

QTEST_MAIN(TestSectionView)
#include "test_section_view.moc"
