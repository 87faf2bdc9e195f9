#include "app_snapshot.h"
#include "appcast.h"
#include "json_reader.h"
#include "vpn_config.h"

#include "guarded_bytes.h"

#include <QTest>

using namespace kelvra;
using namespace Qt::StringLiterals;

class TestJsonReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void convertsFromSnakeCase_data();
    void convertsFromSnakeCase();
    void rejectsMalformedDocuments_data();
    void rejectsMalformedDocuments();
    void rejectsDeepNestingWithoutCrashing();
    void neverReadsPastTheInput_data();
    void neverReadsPastTheInput();
    void readsAPaddedBufferInPlace_data();
    void readsAPaddedBufferInPlace();
};

void TestJsonReader::convertsFromSnakeCase_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("converted");

    QTest::newRow("snake case") << QByteArray("owner_name") << QByteArray("ownerName");
    QTest::newRow("upper case") << QByteArray("OWNER_NAME") << QByteArray("ownerName");
    QTest::newRow("title case") << QByteArray("Owner_Name") << QByteArray("ownerName");
    QTest::newRow("camel case passes") << QByteArray("ownerName") << QByteArray("ownerName");
    QTest::newRow("single word keeps case") << QByteArray("HeadLine") << QByteArray("HeadLine");
    QTest::newRow("three words") << QByteArray("app_store_url") << QByteArray("appStoreUrl");
    QTest::newRow("run of underscores") << QByteArray("owner__name") << QByteArray("ownerName");
    QTest::newRow("leading kept") << QByteArray("_owner_name") << QByteArray("_ownerName");
    QTest::newRow("trailing kept") << QByteArray("owner_name__") << QByteArray("ownerName__");
    QTest::newRow("single word with edges") << QByteArray("__Id_") << QByteArray("__Id_");
    QTest::newRow("empty") << QByteArray("") << QByteArray("");
    QTest::newRow("only underscores") << QByteArray("___") << QByteArray("___");
    QTest::newRow("digits") << QByteArray("item_2nd") << QByteArray("item2nd");
    QTest::newRow("non-ASCII words") << QByteArray("ÉTAT_ÜBER") << QByteArray("étatÜber");
}

void TestJsonReader::convertsFromSnakeCase()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, converted);
    QCOMPARE(QByteArray::fromStdString(JsonReader::convertFromSnakeCase(key.toStdString())),
             converted);
}

void TestJsonReader::rejectsMalformedDocuments_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("message");

    const QByteArray valid = R"({"owner_name":"a","headline":"h","metrics":[],"items":[]})";
    QTest::newRow("empty body") << QByteArray() << u"The document is empty."_s;
    QTest::newRow("only white space") << QByteArray(" \n\t ") << u"The document is empty."_s;
    QTest::newRow("invalid UTF-8") << QByteArray(R"({"owner_name":"a)"
                                                 "\xff"
                                                 R"(","headline":"h","metrics":[],"items":[]})")
                                   << u"The document is not valid UTF-8."_s;
    QTest::newRow("trailing bytes")
        << valid + " x"
        << u"The document has more content after its top-level value, at byte 58."_s;
    QTest::newRow("two documents")
        << valid + valid
        << u"The document has more content after its top-level value, at byte 57."_s;
    QTest::newRow("trailing NUL")
        << valid + QByteArray(1, '\0')
        << u"The document has more content after its top-level value, at byte 57."_s;
    QTest::newRow("top level array")
        << QByteArray("[]")
        << u"The document must be an object at the top level, but it is an array."_s;
    QTest::newRow("top level string")
        << QByteArray(R"("x")")
        << u"The document must be an object at the top level, but it is a string."_s;
    QTest::newRow("top level null")
        << QByteArray("null")
        << u"The document must be an object at the top level, but it is null."_s;
    QTest::newRow("trailing comma")
        << QByteArray(R"({"owner_name":"a",})")
        << u"The document is not valid JSON: The JSON document has an improper structure: missing or superfluous commas, braces, missing keys, etc."_s;
    QTest::newRow("bad literal in a skipped value")
        << QByteArray(R"({"owner_name":"a","headline":"h","metrics":[],"items":[],"x":tru})")
        << u"The document is not valid JSON: Problem while parsing an atom starting with the letter 't'."_s;
    QTest::newRow("lone surrogate escape")
        << QByteArray(R"({"owner_name":"\ud800","headline":"h","metrics":[],"items":[]})")
        << u"The document is not valid JSON: Problem while parsing a string."_s;
}

void TestJsonReader::rejectsMalformedDocuments()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, message);

    const JsonResult<AppSnapshot> read = AppSnapshot::fromJson(document);
    QVERIFY(!read);
    QCOMPARE(read.error().message, message);
}

void TestJsonReader::rejectsDeepNestingWithoutCrashing()
{
    // In a value that would be skipped anyway, and at the top.
    const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
    const QByteArray inSkipped =
        R"({"owner_name":"a","headline":"h","metrics":[],"items":[],"x":)" + deep + "}";
    for (const QByteArray& document : {deep, inSkipped}) {
        const JsonResult<AppSnapshot> read = AppSnapshot::fromJson(document);
        QVERIFY(!read);
        QCOMPARE(read.error().message, u"The document nests arrays and objects too deeply."_s);
    }
}

void TestJsonReader::neverReadsPastTheInput_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("snapshotMessage"); // empty: the snapshot is read

    const QByteArray valid = R"({"owner_name":"a","headline":"h","metrics":[],"items":[]})";
    const QString structure =
        u"The document is not valid JSON: The JSON document has an improper structure: missing or superfluous commas, braces, missing keys, etc."_s;
    QTest::newRow("valid") << valid << QString();
    QTest::newRow("missing comma") << QByteArray(R"({"a":1 "b":2})") << structure;
    QTest::newRow("value then more")
        << valid + "{}"
        << u"The document has more content after its top-level value, at byte 57."_s;
    QTest::newRow("empty") << QByteArray() << u"The document is empty."_s;
    QTest::newRow("white space") << QByteArray("  ") << u"The document is empty."_s;
    QTest::newRow("cut in a string")
        << QByteArray(R"({"owner_name":"a)")
        << u"The document is not valid JSON: A string is opened, but never closed."_s;
    QTest::newRow("cut after a number") << QByteArray(R"({"a":1)") << structure;
    QTest::newRow("cut in an escape")
        << QByteArray(R"({"a":"\)")
        << u"The document is not valid JSON: A string is opened, but never closed."_s;
    QTest::newRow("bad UTF-8 at the end")
        << QByteArray("{\"a\":\"\xe2\x82\"}") << u"The document is not valid UTF-8."_s;
    QTest::newRow("huge number last")
        << QByteArray(valid).replace("}", R"(,"x":-1e400})") << QString();
    QTest::newRow("cut after a huge number") << QByteArray(R"({"a":1e400)") << structure;
    QTest::newRow("lone number")
        << QByteArray("1")
        << u"The document must be an object at the top level, but it is a number."_s;
}

// Each reader gets its input before an unreadable page: an over-read is a crash, which the
// sanitizers would not see inside the uninstrumented JSON library.
void TestJsonReader::neverReadsPastTheInput()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, snapshotMessage);

    const GuardedBytes guarded(document);
    const JsonResult<AppSnapshot> snapshot = AppSnapshot::fromJson(guarded.view());
    QCOMPARE(snapshot ? QString() : snapshot.error().message, snapshotMessage);
    Appcast::fromJson(guarded.view());
    VPNConfig::fromJson(guarded.view());
    // A buffer without spare capacity is not read in place.
    const QByteArray unpadded =
        QByteArray::fromRawData(guarded.view().data(), guarded.view().size());
    const JsonResult<AppSnapshot> fromBuffer = AppSnapshot::fromJsonBuffer(unpadded);
    QCOMPARE(fromBuffer ? QString() : fromBuffer.error().message, snapshotMessage);
}

void TestJsonReader::readsAPaddedBufferInPlace_data()
{
    neverReadsPastTheInput_data();
}

// Read in place, a buffer gives what a copy of it gives, the rows one after the other on the
// same reused parser, and it is left as it was, even where a number had to be rewritten.
void TestJsonReader::readsAPaddedBufferInPlace()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, snapshotMessage);

    QByteArray buffer = document;
    buffer.reserve(buffer.size() + JsonReader::padding);
    const JsonResult<AppSnapshot> read = AppSnapshot::fromJsonBuffer(buffer);
    QCOMPARE(read ? QString() : read.error().message, snapshotMessage);
    QCOMPARE(buffer, document);
    if (read)
        QCOMPARE(read.value().ownerName, "a");
}

QTEST_GUILESS_MAIN(TestJsonReader)
#include "test_json_reader.moc"
