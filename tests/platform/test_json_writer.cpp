#include "platform/json_writer.h"

#include <QTest>

using namespace kelvra;

class TestJsonWriter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writesMembersInOrderWithEscapes();
    void indentsForPeople();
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

QTEST_GUILESS_MAIN(TestJsonWriter)
#include "test_json_writer.moc"
