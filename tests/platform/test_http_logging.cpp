// What the HTTP log says about a request: one line for each outcome, naming the address
// without the user name, password, query or fragment it may carry.

#include "http_logging.h"
#include "http_session.h"

#include "hostile_server.h"

#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QTest>

#include <QCoroTask>

using namespace kelvra;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// What the address of every request carries besides the host and path.
const QStringList secrets = {u"alice"_s,       u"s3cret-pass"_s, u"t0ken-value"_s,
                             u"frag-secret"_s, u"bob"_s,         u"hunter2"_s};

QStringList logged;

void record(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    if (qstrcmp(context.category, "kelvra.http") == 0)
        logged.append(message);
}

} // namespace

class TestHttpLogging : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void removesWhatMayBeSecret_data();
    void removesWhatMayBeSecret();
    void logsEveryOutcomeWithoutSecrets_data();
    void logsEveryOutcomeWithoutSecrets();
};

void TestHttpLogging::initTestCase()
{
    // The details too: they must be as clean as the rest.
    QLoggingCategory::setFilterRules(u"kelvra.http.debug=true"_s);
}

void TestHttpLogging::removesWhatMayBeSecret_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expected");

    QTest::newRow("user and password")
        << u"http://alice:s3cret-pass@127.0.0.1:8088/api"_s << u"http://127.0.0.1:8088/api"_s;
    QTest::newRow("user only") << u"https://alice@backend.test/"_s << u"https://backend.test/"_s;
    QTest::newRow("empty password") << u"http://alice:@backend.test"_s << u"http://backend.test"_s;
    QTest::newRow("query and fragment")
        << u"https://backend.test/a/b?token=t0ken-value&x=1#frag-secret"_s
        << u"https://backend.test/a/b"_s;
    QTest::newRow("encoded user info")
        << u"http://al%40ice:s3cret%3Apass@[::1]:8088/p%20q"_s << u"http://[::1]:8088/p q"_s;
    QTest::newRow("nothing to remove") << u"http://127.0.0.1:8088"_s << u"http://127.0.0.1:8088"_s;
}

void TestHttpLogging::removesWhatMayBeSecret()
{
    QFETCH(QString, url);
    QFETCH(QString, expected);
    QCOMPARE(loggedUrl(QUrl(url)), expected);
}

void TestHttpLogging::logsEveryOutcomeWithoutSecrets_data()
{
    using Script = HostileServer::Script;
    QTest::addColumn<Script>("script");
    QTest::addColumn<QString>("outcome"); // a part of the last line
    QTest::addColumn<int>("idleMs");      // short only where the row waits for it

    Script failed;
    failed.head = "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n";
    QTest::newRow("answered") << Script::ok("{}") << u"status 200, 2 bytes"_s << 5000;
    QTest::newRow("server error") << failed << u"status 500, 0 bytes"_s << 5000;
    QTest::newRow("timed out") << Script::dripping("{}", 1s) << u"timed out"_s << 200;
    QTest::newRow("too large") << Script::announcing(1 << 20, "{", true)
                               << u"larger than 1024 bytes"_s << 5000;
    QTest::newRow("redirect refused")
        << Script::redirect("ftp://bob:hunter2@files.test/x?token=t0ken-value")
        << u"the redirect to ftp://files.test/x was refused"_s << 5000;
    QTest::newRow("connection refused") << Script() << u"ConnectionRefusedError (1)"_s << 5000;
}

void TestHttpLogging::logsEveryOutcomeWithoutSecrets()
{
    QFETCH(HostileServer::Script, script);
    QFETCH(QString, outcome);
    QFETCH(int, idleMs);

    HostileServer server;
    QVERIFY(server.listen());
    server.setScript(script);
    QUrl url = server.url(u"/api/v1/snapshot"_s);
    if (script.head.isEmpty()) {
        // A port where nothing listens.
        HostileServer gone;
        QVERIFY(gone.listen());
        url = gone.url(u"/api/v1/snapshot"_s);
    }
    url.setUserInfo(u"alice:s3cret-pass"_s);
    url.setQuery(u"token=t0ken-value"_s);
    url.setFragment(u"frag-secret"_s);

    QNetworkAccessManager manager;
    const HttpSession session(&manager);
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(record);
    static_cast<void>(QCoro::waitFor(
        session.get(QNetworkRequest(url), {std::chrono::milliseconds(idleMs), 10s, 1024})));
    qInstallMessageHandler(previous);

    QVERIFY2(logged.size() >= 2, qPrintable(logged.join(u'\n'))); // the request and its end
    QVERIFY2(logged.last().contains(outcome), qPrintable(logged.last()));
    for (const QString& line : std::as_const(logged)) {
        QVERIFY2(line.contains(u"127.0.0.1:%1/api/v1/snapshot"_s.arg(url.port())),
                 qPrintable(line));
        for (const QString& secret : secrets)
            QVERIFY2(!line.contains(secret), qPrintable(line));
    }
}

QTEST_GUILESS_MAIN(TestHttpLogging)
#include "test_http_logging.moc"
