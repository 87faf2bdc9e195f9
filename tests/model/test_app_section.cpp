/*
 * Checks the sections of the app: their fixed order and strings, and how each one picks its items
 * out of a snapshot. The selection test runs on the demo data, on an empty snapshot and on one
 * built by hand whose section names are close to real ones. Results are compared as lists of item
 * ids, so a wrong item and a wrong order both fail.
 */
#include "app_section.h"
#include "demo_data.h"

#include "test_support.h"

using namespace kelvra;
using namespace Qt::StringLiterals;

namespace {

// The ids in the order given. Item ids are resolved through the snapshot, so it must be the one
// the items came from.
QStringList ids(const AppSnapshot& snapshot, const std::vector<FeedItem>& items)
{
    QStringList list;
    for (const FeedItem& item : items)
        list << snapshot.displayed(item.id);
    return list;
}

} // namespace

class TestAppSection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listsTheFourSectionsInOrder();
    void selectsItemsByExactRawValue();
};

void TestAppSection::listsTheFourSectionsInOrder()
{
    const auto& all = AppSection::allCases();
    // Has to come before the loop: QCOMPARE leaves the test on a mismatch, so expected, which has
    // four rows, is never indexed past its end.
    QCOMPARE(all.size(), 4u);
    const struct
    {
        AppSection::Case value;
        const char* raw;
        const char* icon;
    } expected[] = {
        {AppSection::Status, "Status", "security-high-symbolic"},
        {AppSection::Locations, "Locations", "web-browser-symbolic"},
        {AppSection::Devices, "Devices", "kelvra-devices-symbolic"},
        {AppSection::Activity, "Activity", "kelvra-activity-symbolic"},
    };
    for (std::size_t i = 0; i < all.size(); ++i) {
        QCOMPARE(all[i].value(), expected[i].value);
        QCOMPARE(std::string(all[i].rawValue()), expected[i].raw);
        QCOMPARE(std::string(all[i].id()), expected[i].raw);
        QCOMPARE(all[i].title(), QString::fromLatin1(expected[i].raw));
        QCOMPARE(std::string(all[i].icon()), expected[i].icon);
    }
    QVERIFY(AppSection(AppSection::Devices) == AppSection::Devices);
    QVERIFY(AppSection(AppSection::Devices) != AppSection::Activity);
}

void TestAppSection::selectsItemsByExactRawValue()
{
    const AppSnapshot& demo = DemoData::snapshot();
    QCOMPARE(ids(demo, AppSection(AppSection::Status).items(demo)),
             QStringList({u"status-0"_s, u"status-1"_s, u"status-2"_s}));
    QCOMPARE(ids(demo, AppSection(AppSection::Activity).items(demo)),
             QStringList({u"activity-0"_s, u"activity-1"_s, u"activity-2"_s}));

    // With no items to choose from, a section gives an empty list.
    for (AppSection section : AppSection::allCases())
        QVERIFY(section.items(AppSnapshot::empty()).empty());

    // Mixed order is kept; near misses belong to no section; the snapshot is left alone.
    AppSnapshot snapshot = AppSnapshot::empty();
    // Each id is the number of items already present, taken before push_back runs, so ids 0 to 5
    // equal the positions in this list.
    for (const char* section :
         {"Locations", "status", "Location", "Status", "Locations ", "Locations"})
        snapshot.items.push_back({snapshot.texts.add(std::to_string(snapshot.items.size())),
                                  snapshot.texts.add(section),
                                  snapshot.texts.add("t"),
                                  snapshot.texts.add("s"),
                                  {},
                                  {},
                                  {}});
    // "status" (1) and "Status" (3) are other names, "Location" (2) lacks the s and "Locations "
    // (4) ends in a space, which leaves 0 and 5.
    QCOMPARE(ids(snapshot, AppSection(AppSection::Locations).items(snapshot)),
             QStringList({u"0"_s, u"5"_s}));
    QCOMPARE(ids(snapshot, AppSection(AppSection::Status).items(snapshot)), QStringList({u"3"_s}));
    QCOMPARE(snapshot.items.size(), 6u);

    // A limit keeps the first ones in order; one above the count keeps them all.
    QCOMPARE(ids(snapshot, AppSection(AppSection::Locations).items(snapshot, 1)),
             QStringList({u"0"_s}));
    QCOMPARE(ids(snapshot, AppSection(AppSection::Locations).items(snapshot, 4)),
             QStringList({u"0"_s, u"5"_s}));
    // A limit of zero means no items, not an unlimited number.
    QVERIFY(AppSection(AppSection::Locations).items(snapshot, 0).empty());
}

QTEST_GUILESS_MAIN(TestAppSection)
#include "test_app_section.moc"
