#include "json_writer.h"

#include <QTest>

using namespace kelvra;

namespace {

struct Part
{
    std::string name;
    std::optional<bool> flag;
};

struct Whole
{
    QString title;
    std::vector<Part> parts;
    std::optional<std::string> note;
    bool on = false;
};

} // namespace

template <>
struct kelvra::JsonFields<Part>
{
    static constexpr std::tuple fields{JsonField{"name", &Part::name},
                                       JsonField{"flag", &Part::flag}};
};

template <>
struct kelvra::JsonFields<Whole>
{
    static constexpr std::tuple fields{
        JsonField{"title", &Whole::title}, JsonField{"parts", &Whole::parts},
        JsonField{"note", &Whole::note}, JsonField{"on", &Whole::on}};
};

class TestJsonWriter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writesMembersInOrderWithEscapes();
    void indentsForPeople();
    void writesARecordByItsFieldTable();
};

void TestJsonWriter::writesMembersInOrderWithEscapes()
{
    JsonWriter json;
    json.beginObject()
        .key("z")
        .value("quote \" backslash \\ newline \n tab \t bell \x07 dot \u00b7")
        .key("a")
        .beginArray()
        .value(true)
        .null()
        .value(std::optional<std::string>{})
        .value(std::optional<std::string>{"x"})
        .endArray()
        .key("empty")
        .beginObject()
        .endObject()
        .endObject();
    QCOMPARE(json.bytes(),
             QByteArray(R"({"z":"quote \" backslash \\ newline \n tab \t bell \u0007 dot )"
                        "\u00b7"
                        R"(","a":[true,null,null,"x"],"empty":{}})"));
}

void TestJsonWriter::indentsForPeople()
{
    JsonWriter json(JsonWriter::Style::Indented);
    json.beginObject()
        .key("a")
        .beginArray()
        .value("x")
        .endArray()
        .key("b")
        .beginArray()
        .endArray()
        .endObject();
    QCOMPARE(json.bytes(), QByteArray("{\n  \"a\": [\n    \"x\"\n  ],\n  \"b\": []\n}"));
}

void TestJsonWriter::writesARecordByItsFieldTable()
{
    const Whole whole{QStringLiteral("T"), {{"a", true}, {"b", std::nullopt}}, std::nullopt, false};
    QCOMPARE(
        JsonWriter().value(whole).bytes(),
        QByteArray(R"({"title":"T","parts":[{"name":"a","flag":true},{"name":"b","flag":null}],)"
                   R"("note":null,"on":false})"));
}

QTEST_GUILESS_MAIN(TestJsonWriter)
#include "test_json_writer.moc"
