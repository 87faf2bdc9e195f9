#include "demo_data.h"
#include "shared_snapshot.h"

#include "test_support.h"

using namespace kelvra;
using namespace Qt::StringLiterals;

namespace {

QStringList ids(const AppSnapshot& snapshot, const std::vector<FeedItem>& items)
{
    QStringList list;
    for (const FeedItem& item : items)
        list << snapshot.displayed(item.id);
    return list;
}

QStringList ids(const SharedSnapshot& shared, AppSection section)
{
    QStringList list;
    for (std::size_t at : shared.sectionItems(section))
        list << shared->displayed(shared->items[at].id);
    return list;
}

} // namespace

class TestSharedSnapshot : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void groupsTheItemsLikeTheSections();
    void copiesShareOneSnapshot();
    void textsLiveAsLongAsAnyHolder();
};

void TestSharedSnapshot::groupsTheItemsLikeTheSections()
{
    AppSnapshot snapshot = DemoData::snapshot();
    for (const char* section :
         {"Locations", "status", "Location", "Status", "Locations ", "Activity", "Locations", ""}) {
        // Appended rather than `"x" + std::to_string(...)`, which GCC 12 at -O3 takes for an
        // overlapping copy (-Wrestrict).
        std::string id = "x";
        id += std::to_string(snapshot.items.size());
        TextArena& texts = snapshot.texts;
        snapshot.items.push_back(
            {texts.add(id), texts.add(section), texts.add("t"), texts.add("s"), {}, {}, {}});
    }
    const SharedSnapshot shared{AppSnapshot(snapshot)};
    for (AppSection section : AppSection::allCases())
        QCOMPARE(ids(shared, section), ids(snapshot, section.items(snapshot)));

    const SharedSnapshot empty;
    QCOMPARE(empty->headline, AppSnapshot::empty().headline);
    for (AppSection section : AppSection::allCases())
        QVERIFY(empty.sectionItems(section).empty());
}

void TestSharedSnapshot::copiesShareOneSnapshot()
{
    AppSnapshot snapshot = DemoData::snapshot();
    const FeedItem* const first = snapshot.items.data();
    const SharedSnapshot shared(std::move(snapshot));
    const SharedSnapshot copy = shared;

    QVERIFY(copy.isSameAs(shared));
    QCOMPARE(copy->items.data(), first); // taken over, not copied

    // Equal is not the same: another publication is another snapshot.
    QVERIFY(!SharedSnapshot(AppSnapshot(shared.value())).isSameAs(shared));
    QVERIFY(SharedSnapshot().isSameAs(SharedSnapshot()));
}

// A row on screen holds the snapshot it shows: its texts stay readable while a newer one is
// published and the older one's last other holder lets go (freed on a worker, being large).
void TestSharedSnapshot::textsLiveAsLongAsAnyHolder()
{
    AppSnapshot large;
    for (int n = 0; n < 5000; ++n) {
        TextArena& texts = large.texts;
        const std::string title =
            "A title long enough for a heap block of its own, " + std::to_string(n);
        large.items.push_back({texts.add(std::to_string(n)),
                               texts.add("Locations"),
                               texts.add(title),
                               texts.add("s"),
                               {},
                               texts.add("New"),
                               {}});
    }
    std::optional<SharedSnapshot> published{SharedSnapshot(std::move(large))};
    const SharedSnapshot onScreen = *published;
    published = SharedSnapshot(AppSnapshot(DemoData::snapshot()));
    QCOMPARE(onScreen->displayed(onScreen->items[4999].title),
             u"A title long enough for a heap block of its own, 4999"_s);
    QCOMPARE(onScreen->text(onScreen->items[4999].badge), std::optional<std::string_view>("New"));

    // A copy has texts of its own: growing them leaves the original's where they were.
    AppSnapshot copy = onScreen.value();
    const std::string_view before = onScreen->text(onScreen->items[0].title);
    for (int n = 0; n < 1000; ++n)
        copy.texts.add(std::string(1000, 'x'));
    QCOMPARE(onScreen->text(onScreen->items[0].title).data(), before.data());
    QCOMPARE(copy.text(copy.items[0].title), before);
    QCOMPARE(ids(onScreen, AppSection(AppSection::Locations)).size(), 5000);
}

QTEST_GUILESS_MAIN(TestSharedSnapshot)
#include "test_shared_snapshot.moc"
