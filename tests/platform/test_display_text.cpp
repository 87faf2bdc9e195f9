#include "display_text.h"

#include <QTest>

using namespace kelvra;
using namespace Qt::StringLiterals;

class TestDisplayText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleansAndBounds_data();
    void cleansAndBounds();
};

void TestDisplayText::cleansAndBounds_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("shown");

    const auto repeat = [](const QString& piece, int n) {
        return piece.repeated(n);
    };
    QTest::newRow("plain text stays")
        << "Zürich 2 · fast\nnext line"_ba << 100 << u"Zürich 2 · fast\nnext line"_s;
    QTest::newRow("exactly at the limit") << "abcde"_ba << 5 << u"abcde"_s;
    QTest::newRow("one over: the ellipsis takes the last place") << "abcdef"_ba << 5 << u"abcd…"_s;
    QTest::newRow("one unbroken megabyte word")
        << QByteArray(1 << 20, 'x') << 1000 << repeat(u"x"_s, 999) + u"…"_s;
    QTest::newRow("right-to-left override") << "EV\u202EIL\u202C.exe"_ba << 100 << u"EVIL.exe"_s;
    QTest::newRow("every direction control")
        << "a\u202Ab\u202Bc\u202Dd\u2066e\u2067f\u2068g\u2069h\u200Ei\u200Fj\u061Ck"_ba << 100
        << u"abcdefghijk"_s;
    QTest::newRow("zero-width characters")
        << "pay\u200Bpal\u200C.\u200Dcom\u2060\uFEFF"_ba << 100 << u"paypal.com"_s;
    QTest::newRow("hidden characters do not count")
        << "\u200B\u200B\u200Babc\u202E"_ba << 3 << u"abc"_s;
    QTest::newRow("a column of combining marks")
        << (u"e"_s + repeat(u"\u0301"_s, 10000) + u"!"_s).toUtf8() << 100
        << u"e"_s + repeat(u"\u0301"_s, DisplayText::marksPerCharacter) + u"!"_s;
    QTest::newRow("marks after each base counted anew")
        << "a\u0300\u0301b\u0302"_ba << 100 << u"a\u0300\u0301b\u0302"_s;
    QTest::newRow("no cut inside a sequence of four bytes")
        << "ab\U0001F600\U0001F600"_ba << 3 << u"ab…"_s;
    QTest::newRow("no cut between a letter and its accent")
        << "abe\u0301\u0301cd"_ba << 5 << u"ab…"_s;
    QTest::newRow("no cut inside a flag") << "ab\U0001F1E9\U0001F1EAc"_ba << 4 << u"ab…"_s;
    QTest::newRow("bytes that are no UTF-8")
        << "a\xff\xc0\x80z\xe2\x82"_ba << 100 << u"a\uFFFD\uFFFD\uFFFDz\uFFFD\uFFFD"_s;
    QTest::newRow("a surrogate written as UTF-8")
        << "a\xed\xa0\x80"_ba << 100 << u"a\uFFFD\uFFFD\uFFFD"_s;
    QTest::newRow("Greek, CJK and punctuation stay")
        << "Αθήνα · 東京 — Kraków"_ba << 100 << u"Αθήνα · 東京 — Kraków"_s;
    QTest::newRow("more bytes than the limit, as many characters") << "ééééé"_ba << 5 << u"ééééé"_s;
    QTest::newRow("one character over") << "éééééé"_ba << 5 << u"éééé…"_s;
    QTest::newRow("four marks stay, the fifth goes")
        << "e\u0301\u0302\u0303\u0304\u0305"_ba << 100 << u"e\u0301\u0302\u0303\u0304"_s;
    QTest::newRow("long ASCII run, then one over")
        << "aaaaaaaaaaaaaaaaaé"_ba << 17 << u"aaaaaaaaaaaaaaaa…"_s;
    QTest::newRow("a hidden character after a long ASCII run")
        << "aaaaaaaaaaaaaaaaé\u200B"_ba << 100 << u"aaaaaaaaaaaaaaaaé"_s;
    QTest::newRow("a text that is U+FFFD itself") << "a\uFFFDb"_ba << 100 << u"a\uFFFDb"_s;
}

void TestDisplayText::cleansAndBounds()
{
    QFETCH(QByteArray, text);
    QFETCH(int, limit);
    QFETCH(QString, shown);

    const std::string cleaned = DisplayText::clean(text.toStdString(), std::size_t(limit));
    QCOMPARE(QString::fromStdString(cleaned), shown);
    QVERIFY(QString::fromStdString(cleaned).toUcs4().size() <= limit);
    // The shortcut that lets a reader keep a text without cleaning it agrees with clean().
    QCOMPARE(DisplayText::isClean(text.toStdString(), std::size_t(limit)),
             cleaned == text.toStdString());
}

QTEST_GUILESS_MAIN(TestDisplayText)
#include "test_display_text.moc"
