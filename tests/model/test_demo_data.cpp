/*
 * Compares the built-in demo snapshot, field by field and in order, with tables written out in
 * full here, so a change to the demo data has to be repeated in this test. The metrics come first,
 * then the items, whose texts are fetched through the snapshot before they are compared. Sizes are
 * checked ahead of each loop, since an index is valid for both lists only when they are equally
 * long.
 */
#include "demo_data.h"

#include "test_support.h"

using namespace kelvra;

class TestDemoData : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void matchesTheSampleTable();
};

void TestDemoData::matchesTheSampleTable()
{
    const AppSnapshot& demo = DemoData::snapshot();
    QCOMPARE(demo.ownerName, "Orlena");
    QCOMPARE(demo.headline, "Private, encrypted access anywhere.");

    const std::vector<Metric> metrics = {
        {"m0", "Status", "Off", "tap to connect"},
        {"m1", "Locations", "18", "servers"},
        {"m2", "Devices", "2", "linked"},
        {"m3", "Data", "1.4 GB", "this month"},
    };
    QCOMPARE(demo.metrics.size(), metrics.size());
    for (std::size_t i = 0; i < metrics.size(); ++i) {
        QCOMPARE(demo.metrics[i].id, metrics[i].id);
        QCOMPARE(demo.metrics[i].label, metrics[i].label);
        QCOMPARE(demo.metrics[i].value, metrics[i].value);
        QCOMPARE(demo.metrics[i].detail, metrics[i].detail);
    }

    struct Item
    {
        // Owned strings, because the subtitles are joined from temporaries that end with the
        // initializer, and a view of them would dangle. meta and badge are given from literals, so
        // views will do.
        std::string id, section, title, subtitle;
        std::optional<std::string_view> meta, badge;
        std::optional<bool> unread;
    };
    // empty is a text that is present but has no characters, absent is nullopt: a status item has
    // "" as its meta and no badge at all.
    const std::optional<std::string_view> empty = std::string_view(), absent;
    const std::string dot = "\xc2\xb7"; // U+00B7 MIDDLE DOT, not a bullet
    // Three items for each of four sections. Ids count from 0, but the titles get a number from
    // the second on, so status-1 is "Disconnected (2)".
    const std::vector<Item> items = {
        {"status-0", "Status", "Disconnected", "Last: Mumbai " + dot + " 2h ago", empty, absent,
         false},
        {"status-1", "Status", "Disconnected (2)", "Last: Mumbai " + dot + " 2h ago", empty, absent,
         false},
        {"status-2", "Status", "Disconnected (3)", "Last: Mumbai " + dot + " 2h ago", empty, absent,
         false},
        {"locations-0", "Locations", "Mumbai 1", "Load 22% " + dot + " 8 ms", "Fast", "Fast",
         false},
        {"locations-1", "Locations", "Mumbai 1 (2)", "Load 22% " + dot + " 8 ms", "Fast", "Fast",
         false},
        {"locations-2", "Locations", "Mumbai 1 (3)", "Load 22% " + dot + " 8 ms", "Fast", "Fast",
         false},
        {"devices-0", "Devices", "iPhone 15 Pro", "Linked " + dot + " last used today", empty,
         absent, false},
        {"devices-1", "Devices", "iPhone 15 Pro (2)", "Linked " + dot + " last used today", empty,
         absent, false},
        {"devices-2", "Devices", "iPhone 15 Pro (3)", "Linked " + dot + " last used today", empty,
         absent, false},
        {"activity-0", "Activity", "New sign-in", "Verified via authenticator", "1h ago", absent,
         false},
        {"activity-1", "Activity", "New sign-in (2)", "Verified via authenticator", "1h ago",
         absent, false},
        {"activity-2", "Activity", "New sign-in (3)", "Verified via authenticator", "1h ago",
         absent, false},
    };
    QCOMPARE(demo.items.size(), items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const FeedItem& got = demo.items[i];
        const Item& want = items[i];
        QCOMPARE(std::string(demo.text(got.id)), want.id);
        QCOMPARE(std::string(demo.text(got.section)), want.section);
        QCOMPARE(std::string(demo.text(got.title)), want.title);
        QCOMPARE(std::string(demo.text(got.subtitle)), want.subtitle);
        // Compared as optionals, so an empty text in place of a missing one fails here.
        QCOMPARE(demo.text(got.meta), want.meta);
        QCOMPARE(demo.text(got.badge), want.badge);
        QCOMPARE(got.unread, want.unread);
    }
}

QTEST_GUILESS_MAIN(TestDemoData)
#include "test_demo_data.moc"
