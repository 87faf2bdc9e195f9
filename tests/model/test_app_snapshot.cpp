/*
 * Feeds JSON documents to AppSnapshot::fromJson and checks either the snapshot that comes back or
 * the exact error message. Many of them come from document(), a small valid text into which a test
 * splices an extra member, or in which it replaces one, so that a failure points at that change.
 * Qt Test runs each private slot, and a slot with a _data partner once per row of its table. The
 * tests share no state, so they can run alone or in any order. The last one covers the placeholder
 * snapshot, which needs no JSON.
 */
#include "app_snapshot.h"

#include "test_support.h"

using namespace kelvra;
using namespace Qt::StringLiterals;

namespace {

// A document with one metric and one item; the placeholders put a member in each object.
QByteArray document(const QByteArray& top = {}, const QByteArray& metric = {},
                    const QByteArray& item = {})
{
    // @TOP stands before "metrics" and so brings its comma behind it, while @METRIC and @ITEM come
    // last in their objects and bring theirs in front. An empty argument takes the comma away too,
    // which keeps the JSON valid. With "unread":1 as item, the object ends in
    // "subtitle":"S","unread":1}.
    QByteArray doc = R"({"owner_name":"Ada","headline":"Hi",@TOP
        "metrics":[{"id":"m0","label":"Data","value":"18"@METRIC}],
        "items":[{"id":"i0","section":"Status","title":"T","subtitle":"S"@ITEM}]})";
    doc.replace("@TOP", top.isEmpty() ? QByteArray() : top + ',');
    doc.replace("@METRIC", metric.isEmpty() ? QByteArray() : ',' + metric);
    doc.replace("@ITEM", item.isEmpty() ? QByteArray() : ',' + item);
    return doc;
}

} // namespace

class TestAppSnapshot : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsEveryFieldInOrder();
    void matchesKeysAfterSnakeCaseConversion_data();
    void matchesKeysAfterSnakeCaseConversion();
    void tellsNullMissingAndEmptyApart();
    void rejectsWrongTypesAndMissingKeys_data();
    void rejectsWrongTypesAndMissingKeys();
    void skipsUnknownKeysAtEveryLevel();
    void boundsAndCleansTheShownTexts();
    void emptyPlaceholder();
};

void TestAppSnapshot::readsEveryFieldInOrder()
{
    const QByteArray doc = R"({
        "owner_name": "Zoë \"Z\" \u00c5",
        "headline": "",
        "metrics": [
            {"id": "m0", "label": "Status", "value": "Off", "detail": "tap to connect"},
            {"id": "m1", "label": "Locations", "value": "18"}
        ],
        "items": [
            {"id": "a", "section": "Locations", "title": "Zürich 2", "subtitle": "Load 22% · 8 ms",
             "meta": "Fast", "badge": "New", "unread": true},
            {"id": "b", "section": "Nowhere", "title": "t", "subtitle": "s", "unread": false}
        ]
    })";
    const JsonResult<AppSnapshot> read = AppSnapshot::fromJson(doc);
    QVERIFY2(read, qPrintable(read ? QString() : read.error().message));
    const AppSnapshot& s = read.value();
    QCOMPARE(s.ownerName, "Zoë \"Z\" Å");
    QCOMPARE(s.headline, "");
    QCOMPARE(s.metrics.size(), 2u);
    QCOMPARE(s.metrics[0].id, "m0");
    QCOMPARE(s.metrics[0].label, "Status");
    QCOMPARE(s.metrics[0].value, "Off");
    QCOMPARE(s.metrics[0].detail, std::optional<std::string>("tap to connect"));
    QCOMPARE(s.metrics[1].detail, std::nullopt);
    QCOMPARE(s.items.size(), 2u);
    const FeedItem& a = s.items[0];
    // Items keep handles to texts in the snapshot's arena, so each is read through text() on the
    // snapshot that holds the item; metrics hold their strings themselves.
    QCOMPARE(s.text(a.id), "a");
    QCOMPARE(s.text(a.section), "Locations");
    QCOMPARE(s.text(a.title), "Zürich 2");
    QCOMPARE(s.text(a.subtitle), "Load 22% \u00b7 8 ms");
    QCOMPARE(s.text(a.meta), std::optional<std::string_view>("Fast"));
    QCOMPARE(s.text(a.badge), std::optional<std::string_view>("New"));
    QCOMPARE(a.unread, std::optional<bool>(true));
    // A section that is none of the four is kept as sent.
    QCOMPARE(s.text(s.items[1].section), "Nowhere");
    QCOMPARE(s.items[1].unread, std::optional<bool>(false));
}

void TestAppSnapshot::matchesKeysAfterSnakeCaseConversion_data()
{
    QTest::addColumn<QByteArray>("ownerKey");
    QTest::addColumn<bool>("matches");

    // The matching rows fit one rule. An inner underscore splits the key: the first part goes to
    // lower case and the next gets a capital, so OWNER_NAME becomes ownerName. A double underscore
    // splits like a single one, and a key without any, such as ownerName, is compared as it
    // stands.
    QTest::newRow("owner_name") << QByteArray("owner_name") << true;
    QTest::newRow("ownerName") << QByteArray("ownerName") << true;
    QTest::newRow("OWNER_NAME") << QByteArray("OWNER_NAME") << true;
    QTest::newRow("Owner_Name") << QByteArray("Owner_Name") << true;
    QTest::newRow("owner__name") << QByteArray("owner__name") << true;
    // Underscores at either end are no separators: they stay part of the key, which then differs
    // from ownerName.
    QTest::newRow("_owner_name") << QByteArray("_owner_name") << false;
    QTest::newRow("owner_name_") << QByteArray("owner_name_") << false;
    // With no underscore to split at, nothing is recased, so a missing or extra capital is enough
    // to miss.
    QTest::newRow("ownername") << QByteArray("ownername") << false;
    QTest::newRow("OwnerName") << QByteArray("OwnerName") << false;
}

void TestAppSnapshot::matchesKeysAfterSnakeCaseConversion()
{
    QFETCH(QByteArray, ownerKey);
    QFETCH(bool, matches);

    QByteArray doc = document();
    doc.replace("\"owner_name\"", '"' + ownerKey + '"');
    const JsonResult<AppSnapshot> read = AppSnapshot::fromJson(doc);
    QCOMPARE(bool(read), matches);
    // A key that fails to match is skipped as unknown, so the error is about the absent required
    // key and names it in snake case, not in the spelling that was sent.
    if (matches)
        QCOMPARE(read.value().ownerName, "Ada");
    else
        QCOMPARE(read.error().message, u"The required key \"owner_name\" is missing."_s);
}

void TestAppSnapshot::tellsNullMissingAndEmptyApart()
{
    struct Case
    {
        QByteArray member;
        std::optional<std::string_view> meta;
        std::optional<bool> unread;
        std::optional<std::string> detail;
    };
    // A missing key and a null both read as nullopt; "" and false arrive as values. The
    // string_view() in the last row equals any empty text, since views compare by length and
    // characters and not by address.
    const Case cases[] = {
        {{}, std::nullopt, std::nullopt, std::nullopt},
        {R"("meta":null,"unread":null)", std::nullopt, std::nullopt, std::nullopt},
        {R"("meta":"","unread":false)", std::string_view(), false, std::nullopt},
    };
    for (const Case& c : cases) {
        // detail takes part as well: left out in the first case, null in the other two, and
        // nullopt is expected each time.
        const QByteArray detail = c.member.isEmpty() ? QByteArray() : R"("detail":null)";
        const JsonResult<AppSnapshot> read = AppSnapshot::fromJson(document({}, detail, c.member));
        QVERIFY2(read, c.member.constData());
        QCOMPARE(read.value().text(read.value().items[0].meta), c.meta);
        QCOMPARE(read.value().items[0].unread, c.unread);
        QCOMPARE(read.value().items[0].badge, std::nullopt);
        QCOMPARE(read.value().metrics[0].detail, c.detail);
    }

    // Empty arrays are a valid snapshot with nothing in it.
    const JsonResult<AppSnapshot> empty =
        AppSnapshot::fromJson(R"({"owner_name":"","headline":"","metrics":[],"items":[]})");
    QVERIFY(empty);
    QVERIFY(empty.value().metrics.empty());
    QVERIFY(empty.value().items.empty());
}

void TestAppSnapshot::rejectsWrongTypesAndMissingKeys_data()
{
    QTest::addColumn<QByteArray>("doc");
    QTest::addColumn<QString>("message");

    // Messages carry the path to the value, with array indexes from 0, so items[0].unread is the
    // first item's member. A 1 is not taken for true, nor is the string "true".
    QTest::newRow("unread 1")
        << document({}, {}, R"("unread":1)")
        << uR"("items[0].unread" must be true, false or null, but it is a number.)"_s;
    QTest::newRow("unread \"true\"")
        << document({}, {}, R"("unread":"true")")
        << uR"("items[0].unread" must be true, false or null, but it is a string.)"_s;
    QTest::newRow("value a number")
        << QByteArray(document()).replace(R"("value":"18")", R"("value":18)")
        << uR"("metrics[0].value" must be a string, but it is a number.)"_s;
    // 1e400 is beyond the range of a double, yet the complaint is about the type: the value is
    // recognised as a number without failing on its size.
    QTest::newRow("value a number out of range")
        << QByteArray(document()).replace(R"("value":"18")", R"("value":1e400)")
        << uR"("metrics[0].value" must be a string, but it is a number.)"_s;
    // Skipping is not ignoring: a value under an unknown key must still be valid JSON, and 01 is
    // not, because of its leading zero.
    QTest::newRow("malformed number where unknown keys are skipped")
        << document(R"("extra":01)")
        << u"The document is not valid JSON: Problem while parsing a number."_s;
    QTest::newRow("detail an object")
        << document({}, R"("detail":{"text":"x"})")
        << uR"("metrics[0].detail" must be a string or null, but it is an object.)"_s;
    QTest::newRow("badge true")
        << document({}, {}, R"("badge":true)")
        << uR"("items[0].badge" must be a string or null, but it is true.)"_s;
    // Required texts refuse null, while the optional detail and badge above allow it, as the "or
    // null" in their messages shows.
    QTest::newRow("headline null")
        << QByteArray(document()).replace(R"("headline":"Hi")", R"("headline":null)")
        << uR"("headline" must be a string, but it is null.)"_s;
    QTest::newRow("title an array")
        << QByteArray(document()).replace(R"("title":"T")", R"("title":["T"])")
        << uR"("items[0].title" must be a string, but it is an array.)"_s;
    QTest::newRow("metrics missing")
        << QByteArray(R"({"owner_name":"a","headline":"h","items":[]})")
        << uR"(The required key "metrics" is missing.)"_s;
    QTest::newRow("metrics null")
        << QByteArray(R"({"owner_name":"a","headline":"h","metrics":null,"items":[]})")
        << uR"("metrics" must be an array, but it is null.)"_s;
    QTest::newRow("items an object")
        << QByteArray(R"({"owner_name":"a","headline":"h","metrics":[],"items":{}})")
        << uR"("items" must be an array, but it is an object.)"_s;
    QTest::newRow("element not an object")
        << QByteArray(
               R"({"owner_name":"a","headline":"h","metrics":[],"items":[{"id":"i","section":"s","title":"t","subtitle":"u"},"x"]})")
        << uR"("items[1]" must be an object, but it is a string.)"_s;
    // The comma goes with the member; left behind, it would make this a syntax error instead of a
    // missing key.
    QTest::newRow("section missing in an element")
        << QByteArray(document()).replace(R"("section":"Status",)", "")
        << uR"(The required key "items[0].section" is missing.)"_s;
}

void TestAppSnapshot::rejectsWrongTypesAndMissingKeys()
{
    QFETCH(QByteArray, doc);
    QFETCH(QString, message);

    const JsonResult<AppSnapshot> read = AppSnapshot::fromJson(doc);
    QVERIFY(!read);
    QCOMPARE(read.error().message, message);
}

void TestAppSnapshot::skipsUnknownKeysAtEveryLevel()
{
    // Numbers no parser holds are skipped like any other value.
    const QByteArray noise =
        R"("extra_stuff":{"owner_name":1,"items":[null]},"Items2":[1,2],"n":null,)"
        R"("big":1e400,"small":-1E+999,"wide":123456789012345678901234567890,"str":"1e400")";
    // The owner_name and items inside extra_stuff have types the reader would reject, so this
    // passes only if the unknown object is skipped whole and not searched for known keys.
    const JsonResult<AppSnapshot> read = AppSnapshot::fromJson(document(noise, noise, noise));
    QVERIFY2(read, qPrintable(read ? QString() : read.error().message));
    QCOMPARE(read.value().ownerName, "Ada");
    QCOMPARE(read.value().metrics.size(), 1u);
    QCOMPARE(read.value().items.size(), 1u);
}

// Every text the screens show is read bounded and without direction controls; what is matched
// (ids, sections) stays exactly as sent.
void TestAppSnapshot::boundsAndCleansTheShownTexts()
{
    const QByteArray word(1 << 20, 'w');
    const QByteArray rlo = "\u202e";
    QByteArray doc = R"({"owner_name":"@W","headline":"@W",
        "metrics":[{"id":"m@R","label":"@W","value":"@W","detail":"a@Rb"}],
        "items":[{"id":"i@R","section":"Status@R","title":"@W","subtitle":"@W",
                  "meta":"@W","badge":"x@Ry"}]})";
    doc.replace("@W", word).replace("@R", rlo);
    const JsonResult<AppSnapshot> read = AppSnapshot::fromJson(doc);
    QVERIFY2(read, qPrintable(read ? QString() : read.error().message));
    const AppSnapshot& s = read.value();
    // The limit includes the ellipsis and counts characters, not bytes: lineLimit - 1 letters plus
    // one … make lineLimit characters but lineLimit + 2 bytes, the ellipsis being three bytes in
    // UTF-8.
    const std::string line = std::string(DisplayText::lineLimit - 1, 'w') + "…";
    const std::string paragraph = std::string(DisplayText::paragraphLimit - 1, 'w') + "…";
    QCOMPARE(s.ownerName, line);
    QCOMPARE(s.headline, paragraph);
    QCOMPARE(s.metrics[0].label, line);
    QCOMPARE(s.metrics[0].value, line);
    // The control is dropped with nothing put in its place: a, U+202E, b becomes "ab".
    QCOMPARE(s.metrics[0].detail, std::optional<std::string>("ab"));
    QCOMPARE(s.metrics[0].id, "m\u202e");
    const FeedItem& item = s.items[0];
    QCOMPARE(s.text(item.title), line);
    QCOMPARE(s.text(item.subtitle), paragraph);
    QCOMPARE(s.text(item.meta), std::optional<std::string_view>(line));
    QCOMPARE(s.text(item.badge), std::optional<std::string_view>("xy"));
    QCOMPARE(s.text(item.id), "i\u202e");
    QCOMPARE(s.text(item.section), "Status\u202e");
}

void TestAppSnapshot::emptyPlaceholder()
{
    // The placeholder is not blank all over: it has a headline to show, while the name and both
    // lists are empty.
    const AppSnapshot empty = AppSnapshot::empty();
    QCOMPARE(empty.ownerName, "");
    QCOMPARE(empty.headline, "Private, encrypted access anywhere.");
    QVERIFY(empty.metrics.empty());
    QVERIFY(empty.items.empty());
}

QTEST_GUILESS_MAIN(TestAppSnapshot)
#include "test_app_snapshot.moc"
