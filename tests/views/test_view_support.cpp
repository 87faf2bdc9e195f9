/*
 * Qt Test cases for the C++ values and models that screens bind to: column fitting, empty-state
 * texts, feed and metric rows, the update link, icons and theme colours. init() gives every test
 * row a fresh backend and view model. load() hands the backend a snapshot and waits until the view
 * model has fetched it, so the list models are fed by the same route as in the running app.
 * ViewMirror then replays a model's signals, which lets the reload test compare what a view would
 * show with what the model holds.
 */
#include "adaptive_columns.h"
#include "feed_item_list_model.h"
#include "icon_catalog.h"
#include "metric_list_model.h"
#include "section_catalog.h"
#include "theme_values.h"
#include "window_fixture.h"

#include "test_support.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QPalette>
#include <QSignalSpy>

#include <QCoroTask>

using namespace kelvra;
using namespace Qt::StringLiterals;

namespace {

// Reads through the role, as a delegate would, so the result is the model's row order and not that
// of the snapshot.
QStringList ids(const FeedItemListModel& model)
{
    QStringList ids;
    for (int row = 0; row < model.rowCount(); ++row)
        ids.append(model.index(row).data(FeedItemListModel::ItemIdRole).toString());
    return ids;
}

// Follows a model the way a view does: reads rows when they come or change, drops them when
// they go. Ends up showing what the model holds only if every step was told right.
class ViewMirror
{
public:
    // The connections use m_context as their receiver, so they end with the mirror even when the
    // model lives on. The short-lived ViewMirror(model) in the reload test depends on that.
    explicit ViewMirror(const QAbstractItemModel& model)
        : m_model(model)
    {
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &m_context,
                         [this](const QModelIndex&, int first, int last) {
                             // rowsInserted comes after the rows are in the model, so read()
                             // already finds them. Going upwards puts each row at its final place:
                             // first 1 and last 2 turn "a d" into "a b c d".
                             for (int row = first; row <= last; ++row)
                                 rows.insert(row, read(row));
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &m_context,
                         [this](const QModelIndex&, int first, int last) {
                             // last is inclusive, hence the + 1: first 1 and last 2 drop two rows.
                             rows.remove(first, last - first + 1);
                         });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &m_context,
                         [this](const QModelIndex& from, const QModelIndex& to) {
                             // The row must already be in the mirror. A dataChanged for a row that
                             // was not announced before would index past the end of the list.
                             for (int row = from.row(); row <= to.row(); ++row)
                                 rows[row] = read(row);
                         });
        QObject::connect(&model, &QAbstractItemModel::modelReset, &m_context, [this] {
            // A reset says nothing about what changed, so everything is read again. The mirror
            // would therefore be right after a reset too, and the reload test has to count resets
            // separately.
            rows.clear();
            for (int row = 0; row < m_model.rowCount(); ++row)
                rows.append(read(row));
        });
        // The mirror starts equal to the model, so later differences can come only from the
        // signals.
        for (int row = 0; row < model.rowCount(); ++row)
            rows.append(read(row));
    }

    // One "id title" string for each row, in view order.
    QStringList rows;

private:
    // Joins id and title so that a new title under the same id shows up as a difference. Changes
    // in other roles go unseen here.
    QString read(int row) const
    {
        const QModelIndex index = m_model.index(row, 0);
        return index.data(FeedItemListModel::ItemIdRole).toString() + u' ' +
               index.data(FeedItemListModel::TitleRole).toString();
    }

    // Held by reference, so the model must outlive the mirror.
    const QAbstractItemModel& m_model;
    QObject m_context;
};

} // namespace

class TestViewSupport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void fitsAsManyColumnsAsTheWidthHolds_data();
    void fitsAsManyColumnsAsTheWidthHolds();
    void namesEachSectionsEmptyState_data();
    void namesEachSectionsEmptyState();
    void feedModelKeepsOneSectionInOrder();
    void feedModelFollowsAReloadRowByRow_data();
    void feedModelFollowsAReloadRowByRow();
    void metricModelFollowsAReloadRowByRow();
    void feedModelTellsAbsentFromEmpty();
    void updateLinkPrefersTheDownload_data();
    void updateLinkPrefersTheDownload();
    void everyIconIsThemedOrOurOwn();
    void coloursFollowThePalette();

private:
    void load(const SnapshotDocument& document);

    // Members are destroyed in reverse order: the view model goes first, then the backend it
    // fetches from, and m_home last.
    TestHome m_home;
    std::unique_ptr<DevBackend> m_backend;
    std::unique_ptr<AppViewModel> m_viewModel;
};

void TestViewSupport::fitsAsManyColumnsAsTheWidthHolds_data()
{
    QTest::addColumn<qreal>("width");
    QTest::addColumn<int>("columns");
    QTest::addColumn<qreal>("cellWidth");
    // With no width there is still one column, never zero, so a layout can divide by the count.
    QTest::newRow("none") << 0.0 << 1 << 0.0;
    QTest::newRow("narrower than one") << 100.0 << 1 << 100.0;
    // The rows follow from a smallest cell of 150 and a gap of 12. Two cells need 2 * 150 + 12 =
    // 312, so 311 still gives one column that takes the whole width.
    QTest::newRow("exactly one") << 150.0 << 1 << 150.0;
    QTest::newRow("one short of two") << 311.0 << 1 << 311.0;
    QTest::newRow("exactly two") << 312.0 << 2 << 150.0;
    // What is left after the gaps is shared evenly: (400 - 12) / 2 = 194.
    QTest::newRow("two, shared") << 400.0 << 2 << 194.0;
    // Four cells need 636 and five need 798, so 740 holds four, each (740 - 3 * 12) / 4 = 176
    // wide.
    QTest::newRow("wide") << 740.0 << 4 << 176.0;
    // Six cells need 960 and seven need 1122. The five gaps take 60, and the quotient is not a
    // whole number, so cell widths are not rounded.
    QTest::newRow("very wide") << 1000.0 << 6 << (1000.0 - 60.0) / 6;
}

void TestViewSupport::fitsAsManyColumnsAsTheWidthHolds()
{
    QFETCH(qreal, width);
    QFETCH(int, columns);
    QFETCH(qreal, cellWidth);

    AdaptiveColumns grid;
    QSignalSpy changed(&grid, &AdaptiveColumns::changed);
    grid.setAvailableWidth(width);
    QCOMPARE(grid.count(), columns);
    // QCOMPARE compares floating-point values with a tolerance, so the last row need not match to
    // the last bit.
    QCOMPARE(grid.cellWidth(), cellWidth);
    // Count and cell width share one signal, sent once for each new width. Setting 0 on a fresh
    // grid changes nothing and must stay silent.
    QCOMPARE(changed.size(), width == 0 ? 0 : 1);
}

void TestViewSupport::namesEachSectionsEmptyState_data()
{
    QTest::addColumn<int>("section");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("description");
    // The nouns in the texts differ from the section names: Status speaks of connections,
    // Locations of servers and Activity of events.
    QTest::newRow("status") << int(SectionCatalog::Status) << u"No Connections yet"_s
                            << u"New connections will appear here."_s;
    QTest::newRow("locations") << int(SectionCatalog::Locations) << u"No Servers yet"_s
                               << u"New servers will appear here."_s;
    QTest::newRow("devices") << int(SectionCatalog::Devices) << u"No Devices yet"_s
                             << u"New devices will appear here."_s;
    QTest::newRow("activity") << int(SectionCatalog::Activity) << u"No Events yet"_s
                              << u"New events will appear here."_s;
}

void TestViewSupport::namesEachSectionsEmptyState()
{
    QFETCH(int, section);
    QFETCH(QString, title);
    QFETCH(QString, description);
    QCOMPARE(SectionCatalog::emptyTitle(section), title);
    QCOMPARE(SectionCatalog::emptyDescription(section), description);
    // Pins the section numbers and their order, since sections are passed around as plain ints.
    QCOMPARE(SectionCatalog::allCases(), QList<int>({0, 1, 2, 3}));
}

// Runs before each test function and each of its data rows, so no snapshot carries over. If the
// QVERIFY fails, Qt Test skips the test itself.
void TestViewSupport::init()
{
    m_backend = std::make_unique<DevBackend>();
    QVERIFY(m_backend->listen());
    m_viewModel = std::make_unique<AppViewModel>();
    m_viewModel->settings()->setBaseURL(m_backend->baseUrl().toString());
    // A path with a leading slash replaces the path of the base URL, so the feed is asked from the
    // same host and port.
    m_viewModel->setUpdateFeedURL(m_backend->baseUrl().resolved(QUrl(u"/feed"_s)));
}

// The snapshot must be set before the fetch starts. waitFor() runs an event loop until the task is
// done, so callers can check the models right after this returns.
void TestViewSupport::load(const SnapshotDocument& document)
{
    m_backend->setSnapshot(document.json());
    QCoro::waitFor(m_viewModel->load());
}

void TestViewSupport::feedModelKeepsOneSectionInOrder()
{
    SnapshotDocument document;
    // The items get no id here and are numbered by position, 0 to 4. Locations is at 0, 2 and 4.
    // The lower-case "locations" at 3 must stay out, because the match is case-sensitive.
    for (const char* section : {"Locations", "Status", "Locations", "locations", "Locations"})
        document.item({{u"section"_s, QString::fromLatin1(section)}});
    load(document);

    FeedItemListModel model;
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy counted(&model, &FeedItemListModel::countChanged);
    // classBegin() and componentComplete() are what the QML engine calls around setting
    // properties. Between them the setters must not fill the model, or it would be filled once for
    // each property.
    model.classBegin();
    model.setViewModel(m_viewModel.get());
    model.setSection(SectionCatalog::Locations);
    model.setLimit(2);
    QCOMPARE(inserted.size(), 0);
    model.componentComplete();
    QCOMPARE(inserted.size(), 1); // filled once, when QML has set everything
    QCOMPARE(counted.size(), 1);
    // The limit of 2 counts matching items, not snapshot items, so item 4 is the one cut off.
    QCOMPARE(ids(model), QStringList({u"0"_s, u"2"_s}));

    // A negative limit means no limit.
    model.setLimit(-1);
    QCOMPARE(ids(model), QStringList({u"0"_s, u"2"_s, u"4"_s}));
    model.setSection(SectionCatalog::Status);
    QCOMPARE(ids(model), QStringList({u"1"_s}));
    // Without a view model the list is empty instead of keeping its old rows.
    model.setViewModel(nullptr);
    QCOMPARE(model.count(), 0);
}

void TestViewSupport::feedModelFollowsAReloadRowByRow_data()
{
    // Rows of the Locations section before and after a reload, by id; "b*" is b with another
    // title. What the views are told: how many rows go and come, and which kept rows change.
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("removed");
    QTest::addColumn<int>("inserted");
    QTest::addColumn<QStringList>("changed");
    // SkipEmptyParts makes list("") an empty list. Without it the result would be a list holding
    // one empty id.
    const auto list = [](const char* ids) {
        return QString::fromLatin1(ids).split(u' ', Qt::SkipEmptyParts);
    };
    QTest::newRow("unchanged") << list("a b c") << list("a b c") << -1 << 0 << 0 << list("");
    QTest::newRow("changed in place")
        << list("a b c d") << list("a b* c d*") << -1 << 0 << 0 << list("b d");
    QTest::newRow("added at both ends and between")
        << list("b d") << list("a b c d e") << -1 << 0 << 3 << list("");
    QTest::newRow("removed at both ends and between")
        << list("a b c d e") << list("b d") << -1 << 3 << 0 << list("");
    // b and d go, x and f come, and a, c and e are kept, with c alone carrying a new title.
    QTest::newRow("changed, added and removed")
        << list("a b c d e") << list("x a c* e f") << -1 << 2 << 2 << list("c");
    // A move is told as one row removed and one inserted, while the other three rows stay.
    QTest::newRow("moved") << list("a b c d") << list("a c b d") << -1 << 1 << 1 << list("");
    QTest::newRow("all new") << list("a b") << list("c d") << -1 << 2 << 2 << list("");
    QTest::newRow("to none") << list("a b") << list("") << -1 << 2 << 0 << list("");
    QTest::newRow("from none") << list("") << list("a b") << -1 << 0 << 2 << list("");
    // One a and the b are kept. The kept b is paired with b*, which makes it the changed row, and
    // the plain b before it is the inserted one.
    QTest::newRow("repeated ids") << list("a a b") << list("a b b*") << -1 << 1 << 1 << list("b");
    // The limit of 4 shows "a b c d" before and "x a b c" after, so d drops out although it is
    // still in the snapshot.
    QTest::newRow("preview, a new first item")
        << list("a b c d e") << list("x a b c d e") << 4 << 1 << 1 << list("");
    QTest::newRow("preview, a change past the fourth")
        << list("a b c d e") << list("a b c d e*") << 4 << 0 << 0 << list("");
}

void TestViewSupport::feedModelFollowsAReloadRowByRow()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(int, limit);
    QFETCH(int, removed);
    QFETCH(int, inserted);
    QFETCH(QStringList, changed);

    // Every Locations item sits between items of other sections.
    const auto document = [](const QStringList& rows) {
        SnapshotDocument document;
        int n = 0;
        for (QString id : rows) {
            // The star is only a mark of the table. It is taken off the id and turns the title
            // from "Title b" into "Edited b".
            const bool edited = id.endsWith(u'*');
            id.remove(u'*');
            // These fillers make snapshot positions differ from row numbers, so mixing the two up
            // would show. Their own ids s0, s1 and so on do not collide with the table's.
            document.item({{u"id"_s, u"s%1"_s.arg(n++)}, {u"section"_s, u"Status"_s}});
            document.item({{u"id"_s, id},
                           {u"section"_s, u"Locations"_s},
                           {u"title"_s, (edited ? u"Edited "_s : u"Title "_s) + id}});
        }
        return document;
    };
    load(document(before));
    FeedItemListModel model;
    model.setSection(SectionCatalog::Locations);
    model.setLimit(limit);
    model.setViewModel(m_viewModel.get());
    // Persistent indexes are kept up to date by the model as rows shift, and turn invalid when
    // their row is removed. Each is stored with the id it pointed at before the reload.
    QList<std::pair<QPersistentModelIndex, QString>> tracked;
    for (int row = 0; row < model.rowCount(); ++row)
        tracked.append({QPersistentModelIndex(model.index(row)), ids(model)[row]});

    ViewMirror view(model);
    // Checks the model's signals and indexes for consistency during the reload and reports a
    // breach as a test failure. The mirror, the tester and the spies are set up after the first
    // fill, so they see the reload alone.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy gone(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy came(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy edited(&model, &QAbstractItemModel::dataChanged);
    load(document(after));

    // The rows are the section's items of the new snapshot, as the model's reference has it.
    const AppSnapshot& snapshot = m_viewModel->snapshot();
    // The expected rows come from AppSection, not from the model under test. A negative limit
    // becomes SIZE_MAX, which cuts nothing off.
    const std::vector<FeedItem> expected =
        AppSection(AppSection::Locations)
            .items(snapshot, limit < 0 ? SIZE_MAX : std::size_t(limit));
    QStringList rows;
    for (const FeedItem& item : expected)
        rows.append(snapshot.displayed(item.id) + u' ' + snapshot.displayed(item.title));
    // A new mirror reads the finished model, so this checks the contents by themselves, apart from
    // the signals.
    QCOMPARE(ViewMirror(model).rows, rows);
    // A view that followed the changes shows the same: told row by row, never by a reset.
    QCOMPARE(view.rows, rows);
    QCOMPARE(resets.size(), 0);
    // Counts rows, not signals, so the model is free to announce neighbours together. Arguments 1
    // and 2 are the first and last row, both inclusive: 0 to 1 counts as two.
    const auto rowsTold = [](const QSignalSpy& spy) {
        int count = 0;
        for (const QList<QVariant>& signal : spy)
            count += signal[2].toInt() - signal[1].toInt() + 1;
        return count;
    };
    QCOMPARE(rowsTold(gone), removed);
    QCOMPARE(rowsTold(came), inserted);
    // Ids are looked up in the finished model, so the row numbers in dataChanged must still hold
    // when the reload is over.
    QStringList changedIds;
    for (const QList<QVariant>& signal : edited) {
        for (int row = signal[0].toModelIndex().row(); row <= signal[1].toModelIndex().row(); ++row)
            changedIds.append(ids(model)[row]);
    }
    QCOMPARE(changedIds, changed);

    // A row that stayed is the same row for the views, wherever it went.
    int stayed = 0;
    for (const auto& [index, id] : tracked) {
        if (!index.isValid())
            continue;
        ++stayed;
        QCOMPARE(index.data(FeedItemListModel::ItemIdRole).toString(), id);
    }
    // Each removed row costs one tracked index. In "moved" that leaves 4 - 1 = 3.
    QCOMPARE(stayed, int(tracked.size()) - removed);
}

void TestViewSupport::metricModelFollowsAReloadRowByRow()
{
    load(SnapshotDocument()
             .metric(u"a"_s, u"Data"_s, u"this month"_s)
             .metric(u"b"_s, u"Devices"_s, QJsonValue()));
    MetricListModel model;
    model.setViewModel(m_viewModel.get());
    QCOMPARE(model.count(), 2);

    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy came(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy edited(&model, &QAbstractItemModel::dataChanged);
    // Only the detail of a differs, b is the same and c is new at the end. That must give one
    // dataChanged for row 0 and one insertion at row 2.
    load(SnapshotDocument()
             .metric(u"a"_s, u"Data"_s, u"this week"_s)
             .metric(u"b"_s, u"Devices"_s, QJsonValue())
             .metric(u"c"_s, u"Servers"_s, QJsonValue()));
    QCOMPARE(resets.size(), 0);
    QCOMPARE(came.size(), 1);
    QCOMPARE(came[0][1].toInt(), 2);
    QCOMPARE(edited.size(), 1);
    QCOMPARE(edited[0][0].toModelIndex().row(), 0);
    QCOMPARE(edited[0][1].toModelIndex().row(), 0);
    QCOMPARE(model.index(0).data(MetricListModel::DetailRole).toString(), u"this week"_s);
    QCOMPARE(model.index(2).data(MetricListModel::LabelRole).toString(), u"Servers"_s);
}

void TestViewSupport::feedModelTellsAbsentFromEmpty()
{
    // Rows 0 to 3 are an item without the keys, one with JSON nulls, one with empty values and one
    // with real values. No section is named on either side, and the model's default takes all
    // four.
    load(SnapshotDocument()
             .item({{u"id"_s, u"absent"_s}})
             .item({{u"id"_s, u"null"_s},
                    {u"meta"_s, QJsonValue::Null},
                    {u"badge"_s, QJsonValue::Null},
                    {u"unread"_s, QJsonValue::Null}})
             .item({{u"id"_s, u"empty"_s},
                    {u"meta"_s, u""_s},
                    {u"badge"_s, u""_s},
                    {u"unread"_s, false}})
             .item({{u"id"_s, u"full"_s},
                    {u"meta"_s, u"m"_s},
                    {u"badge"_s, u"b"_s},
                    {u"unread"_s, true}}));
    FeedItemListModel model;
    model.setViewModel(m_viewModel.get());
    QCOMPARE(model.count(), 4);

    const auto data = [&model](int row, FeedItemListModel::Role role) {
        return model.index(row).data(role);
    };
    // A missing key and a JSON null both mean that there is no value.
    for (int row : {0, 1}) {
        QCOMPARE(data(row, FeedItemListModel::HasMetaRole).toBool(), false);
        QCOMPARE(data(row, FeedItemListModel::HasBadgeRole).toBool(), false);
        QCOMPARE(data(row, FeedItemListModel::UnreadRole).toBool(), false);
    }
    // An empty string does count as a value. MetaRole alone could not tell, because a null QString
    // compares equal to an empty one.
    QCOMPARE(data(2, FeedItemListModel::HasMetaRole).toBool(), true);
    QCOMPARE(data(2, FeedItemListModel::MetaRole).toString(), QString());
    QCOMPARE(data(2, FeedItemListModel::HasBadgeRole).toBool(), true);
    QCOMPARE(data(2, FeedItemListModel::UnreadRole).toBool(), false);
    QCOMPARE(data(3, FeedItemListModel::MetaRole).toString(), u"m"_s);
    QCOMPARE(data(3, FeedItemListModel::BadgeRole).toString(), u"b"_s);
    QCOMPARE(data(3, FeedItemListModel::UnreadRole).toBool(), true);
    QCOMPARE(data(3, FeedItemListModel::TitleRole).toString(), u"Title full"_s);
    // Row 4 is past the end, so index() gives an invalid index and data() an invalid QVariant.
    QVERIFY(!model.index(4).data(FeedItemListModel::TitleRole).isValid());
}

void TestViewSupport::updateLinkPrefersTheDownload_data()
{
    QTest::addColumn<QString>("download");
    QTest::addColumn<QString>("store");
    QTest::addColumn<QString>("link");
    const QString download = u"https://kelvra.net/get"_s;
    const QString store = u"https://store.example/app"_s;
    QTest::newRow("both") << download << store << download;
    QTest::newRow("download only") << download << QString() << download;
    QTest::newRow("store only") << QString() << store << store;
    QTest::newRow("neither") << QString() << QString() << QString();
    // Plain http is accepted and passed on unchanged.
    QTest::newRow("plain http") << u"http://kelvra.net/get"_s << store
                                << u"http://kelvra.net/get"_s;
    // A link the system must not be handed is no link, even as the first choice.
    QTest::newRow("not web") << u"file:///etc/passwd"_s << store << QString();
    // This parses as a scheme and a path without a host, so the scheme alone does not make a link.
    QTest::newRow("no host") << u"https:nothing"_s << QString() << QString();
}

void TestViewSupport::updateLinkPrefersTheDownload()
{
    QFETCH(QString, download);
    QFETCH(QString, store);
    QFETCH(QString, link);

    AppUpdate update{u"1.4.0"_s, {}, std::nullopt, std::nullopt};
    // An empty cell in the table means that the field stays unset, which is not the same as
    // holding an empty QUrl.
    if (!download.isEmpty())
        update.downloadURL = QUrl(download);
    if (!store.isEmpty())
        update.appStoreURL = QUrl(store);
    // For a row without a link, QUrl(link) is an empty URL, which is what linkValue() must return
    // then.
    QCOMPARE(update.linkValue(), QUrl(link));
    QCOMPARE(update.hasLink(), !link.isEmpty());
}

void TestViewSupport::everyIconIsThemedOrOurOwn()
{
    IconCatalog::useFallbackThemeIfNone();
    QCOMPARE(QIcon::themeName(), IconCatalog::fallbackTheme());

    // The list is written out by hand, so a new icon name is checked only once it is added here.
    const QStringList names = {u"network-vpn-symbolic"_s,
                               u"view-grid-symbolic"_s,
                               u"security-high-symbolic"_s,
                               u"web-browser-symbolic"_s,
                               u"kelvra-devices-symbolic"_s,
                               u"kelvra-activity-symbolic"_s,
                               u"emblem-system-symbolic"_s,
                               u"network-wireless-offline-symbolic"_s,
                               u"kelvra-update-available-symbolic"_s,
                               u"view-refresh-symbolic"_s,
                               u"open-menu-symbolic"_s};
    for (const QString& name : names) {
        const QString themeName = IconCatalog::themeName(name);
        const QUrl source = IconCatalog::source(name);
        // Comparing the two bools with != demands exactly one of them: a name for the theme or a
        // file of our own, not both and not neither.
        QVERIFY2(themeName.isEmpty() != source.isEmpty(), qPrintable(name));
        // A themed name must really be found in the active theme. For a file, QFile knows
        // resources by a leading colon, so the path of the URL is put behind one.
        if (!themeName.isEmpty())
            QVERIFY2(QIcon::hasThemeIcon(themeName), qPrintable(themeName));
        else
            QVERIFY2(QFile::exists(u":"_s + source.path()), qPrintable(source.toString()));
    }
    // Any other name is the theme's to find.
    QCOMPARE(IconCatalog::themeName(u"no-such-icon"_s), u"no-such-icon"_s);
    QVERIFY(IconCatalog::source(u"no-such-icon"_s).isEmpty());
}

void TestViewSupport::coloursFollowThePalette()
{
    ThemeValues theme;
    QCOMPARE(theme.accent(), QColor::fromRgbF(0.2235f, 0.2863f, 0.6706f));
    QCOMPARE(theme.appName(), u"Kelvra VPN"_s);
    // The text sizes must strictly fall, except that the last two may be equal.
    QVERIFY(theme.heading1() > theme.heading2() && theme.heading2() > theme.heading3() &&
            theme.heading3() > theme.body() && theme.body() > theme.small() &&
            theme.small() > theme.smaller() && theme.smaller() >= theme.smallest());

    QSignalSpy changed(&theme, &ThemeValues::paletteChanged);
    QPalette dark;
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    QGuiApplication::setPalette(dark);
    // The palette change may reach the theme object through the event loop, so the test waits for
    // the signal before reading colours.
    QTRY_VERIFY(!changed.isEmpty());
    // rgb() leaves the alpha out. The colour must be the window text's own, and the dimming comes
    // from the alpha, which is checked by itself. The tile fill is the same colour, fainter still.
    QCOMPARE(theme.dimText().rgb(), QColor(Qt::white).rgb());
    QVERIFY(theme.dimText().alphaF() < 1);
    QCOMPARE(theme.tileFill().rgb(), QColor(Qt::white).rgb());
    QVERIFY(theme.tileFill().alphaF() < theme.dimText().alphaF());
}

// The test class is declared in a .cpp file, so the .moc include that follows is needed to bring
// in its meta-object code.
QTEST_MAIN(TestViewSupport)
#include "test_view_support.moc"
