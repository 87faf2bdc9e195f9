#include "api_client.h"
#include "dev_backend.h"

#include "hostile_server.h"
#include "test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <QCoroTask>

using namespace kelvra;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

APIClient::Outcome<SharedSnapshot> fetch(const QUrl& baseURL,
                                         HttpLimits limits = APIClient::defaultLimits)
{
    return QCoro::waitFor(APIClient(baseURL, HttpSession::shared(), limits).fetchSnapshot());
}

QString message(const APIClient::Outcome<SharedSnapshot>& outcome)
{
    return outcome ? u"(success)"_s : APIClient::localizedDescription(outcome.error());
}

} // namespace

class TestAPIClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void sendsOneGetWithAcceptJson();
    void joinsThePathWithOneSlash_data();
    void joinsThePathWithOneSlash();
    void checksTheStatusBeforeReadingTheBody_data();
    void checksTheStatusBeforeReadingTheBody();
    void passesDecodingErrorsOn_data();
    void passesDecodingErrorsOn();
    void passesTransportErrorsOn();
    void timesOutWhenTheServerGoesQuiet();
    void rejectsRepliesThatAreNotHttp();
    void endsEveryHostileReplyInTime_data();
    void endsEveryHostileReplyInTime();

private:
    std::unique_ptr<DevBackend> m_backend;
};

void TestAPIClient::init()
{
    m_backend = std::make_unique<DevBackend>();
    QVERIFY2(m_backend->listen(), qPrintable(m_backend->errorString()));
}

void TestAPIClient::sendsOneGetWithAcceptJson()
{
    const APIClient::Outcome<SharedSnapshot> outcome = fetch(m_backend->baseUrl());
    QVERIFY2(outcome, qPrintable(message(outcome)));
    QCOMPARE(outcome.value()->ownerName, "Dev Backend");

    QCOMPARE(m_backend->requests().size(), 1);
    const DevBackend::Request request = m_backend->requests().first();
    QCOMPARE(request.method, "GET");
    QCOMPARE(request.path, "/api/v1/snapshot");
    QCOMPARE(request.accept, "application/json");
}

void TestAPIClient::joinsThePathWithOneSlash_data()
{
    QTest::addColumn<QString>("basePath");
    QTest::addColumn<QByteArray>("requested");

    QTest::newRow("no path") << QString() << QByteArray("/api/v1/snapshot");
    QTest::newRow("root") << u"/"_s << QByteArray("/api/v1/snapshot");
    QTest::newRow("base") << u"/base"_s << QByteArray("/base/api/v1/snapshot");
    QTest::newRow("base with slash") << u"/base/"_s << QByteArray("/base/api/v1/snapshot");
    QTest::newRow("base with two slashes") << u"/base//"_s << QByteArray("/base/api/v1/snapshot");
    QTest::newRow("encoded space") << u"/my%20base"_s << QByteArray("/my%20base/api/v1/snapshot");
}

void TestAPIClient::joinsThePathWithOneSlash()
{
    QFETCH(QString, basePath);
    QFETCH(QByteArray, requested);

    const QUrl base(m_backend->baseUrl().toString() + basePath);
    const APIClient client(base, HttpSession::shared());
    QCOMPARE(client.appending(u"/api/v1/snapshot").scheme(), u"http"_s);
    QCOMPARE(client.appending(u"/api/v1/snapshot").port(), int(m_backend->port()));

    fetch(base);
    QCOMPARE(m_backend->requests().size(), 1);
    QCOMPARE(m_backend->requests().first().path, requested);
}

void TestAPIClient::checksTheStatusBeforeReadingTheBody_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("expected");

    QTest::newRow("200") << 200 << u"(success)"_s;
    QTest::newRow("299") << 299 << u"(success)"_s;
    QTest::newRow("204, no body") << 204 << u"The document is empty."_s;
    QTest::newRow("300, not followed") << 300 << u"The Kelvra VPN server returned status 300."_s;
    QTest::newRow("404") << 404 << u"The Kelvra VPN server returned status 404."_s;
    QTest::newRow("500") << 500 << u"The Kelvra VPN server returned status 500."_s;
    QTest::newRow("503") << 503 << u"The Kelvra VPN server returned status 503."_s;
    QTest::newRow("199, informational")
        << 199 << u"The Kelvra VPN server sent only an informational reply (status 199)."_s;
}

void TestAPIClient::checksTheStatusBeforeReadingTheBody()
{
    QFETCH(int, status);
    QFETCH(QString, expected);

    // The body is a valid snapshot whatever the status, so only the status can fail it.
    m_backend->setFixedStatus(status);
    const APIClient::Outcome<SharedSnapshot> outcome = fetch(m_backend->baseUrl());
    QCOMPARE(message(outcome), expected);
    if (!outcome && status >= 300) {
        QVERIFY(std::holds_alternative<APIClientError>(outcome.error()));
        QCOMPARE(std::get<APIClientError>(outcome.error()), APIClientError::serverStatus(status));
    }
}

void TestAPIClient::passesDecodingErrorsOn_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty object") << QByteArray("{}")
                                  << u"The required key \"owner_name\" is missing."_s;
    QTest::newRow("not JSON")
        << QByteArray("<html>Service</html>")
        << u"The document is not valid JSON: The JSON document has an improper structure: missing or superfluous commas, braces, missing keys, etc."_s;
}

void TestAPIClient::passesDecodingErrorsOn()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);

    m_backend->setSnapshot(body);
    const APIClient::Outcome<SharedSnapshot> outcome = fetch(m_backend->baseUrl());
    QVERIFY(!outcome);
    QVERIFY(std::holds_alternative<JsonError>(outcome.error()));
    QCOMPARE(message(outcome), expected);
}

void TestAPIClient::passesTransportErrorsOn()
{
    m_backend->setFault(DevBackend::Fault::Close);
    const APIClient::Outcome<SharedSnapshot> dropped = fetch(m_backend->baseUrl());
    QVERIFY(!dropped);
    QVERIFY(std::holds_alternative<TransportError>(dropped.error()));
    QCOMPARE(message(dropped), u"Connection closed"_s);

    const QUrl base = m_backend->baseUrl();
    m_backend.reset(); // nobody listens on that port any more
    const APIClient::Outcome<SharedSnapshot> refused = fetch(base);
    QVERIFY(!refused);
    QCOMPARE(std::get<TransportError>(refused.error()).code, QNetworkReply::ConnectionRefusedError);
    QCOMPARE(message(refused), u"Connection refused"_s);
}

void TestAPIClient::timesOutWhenTheServerGoesQuiet()
{
    m_backend->setFault(DevBackend::Fault::Stall);
    HttpLimits limits = APIClient::defaultLimits;
    limits.idleTimeout = 300ms;
    const APIClient::Outcome<SharedSnapshot> outcome = fetch(m_backend->baseUrl(), limits);
    QVERIFY(!outcome);
    QCOMPARE(std::get<TransportError>(outcome.error()).code, QNetworkReply::TimeoutError);
    QCOMPARE(message(outcome), u"The request timed out."_s);
    QCOMPARE(m_backend->requests().size(), 1);
}

void TestAPIClient::rejectsRepliesThatAreNotHttp()
{
    // A file: base URL is fetched, but what comes back is no HTTP reply.
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(u"api/v1"_s));
    QFile file(dir.filePath(u"api/v1/snapshot"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(DevBackend::builtInSnapshot());
    file.close();

    const APIClient::Outcome<SharedSnapshot> outcome = fetch(QUrl::fromLocalFile(dir.path()));
    QCOMPARE(message(outcome), u"The Kelvra VPN server returned an unreadable response."_s);
}

void TestAPIClient::endsEveryHostileReplyInTime_data()
{
    using Script = HostileServer::Script;
    QTest::addColumn<Script>("script");
    QTest::addColumn<int>("deadlineMs");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("withinMs");
    QTest::addColumn<int>("requests"); // at most
    QTest::addColumn<int>("idleMs");

    const QByteArray valid = DevBackend::builtInSnapshot();
    const qint64 limit = APIClient::defaultLimits.maxBodyBytes;
    const QString timedOut = u"The request timed out."_s;
    const QString tooLarge = u"The response is larger than 64 MB."_s;
    // Where the deadline is long, only the row's own fault can end the request in time.
    const int longDeadline = 60000;
    QTest::newRow("slow but steady")
        << Script::dripping(R"({"owner_name":"a","headline":"h","metrics":[],"items":[]})", 10ms)
        << 2000 << u"(success)"_s << 1900 << 1 << 300;
    QTest::newRow("drip within the idle time-out, past the deadline")
        << Script::dripping(valid, 100ms) << 2000 << timedOut << 2900 << 1 << 300;
    QTest::newRow("endless chunked body")
        << Script::endless(valid) << longDeadline << tooLarge << 15000 << 1 << 300;
    QTest::newRow("announced length over the limit")
        << Script::announcing(limit + 1, "{", true) << longDeadline << tooLarge << 250 << 1 << 300;
    QTest::newRow("no length, body over the limit")
        << Script::unannounced(QByteArray(limit + 1, ' ')) << longDeadline << tooLarge << 15000 << 1
        << 300;
    QTest::newRow("length of exactly the limit")
        << Script::announcing(limit, QByteArray(limit - valid.size(), ' ') + valid, false)
        << longDeadline << u"(success)"_s << 15000 << 1 << 300;
    QTest::newRow("length longer than the body")
        << Script::announcing(valid.size() + 100, valid, false) << longDeadline
        << u"Connection closed"_s << 1000 << 1 << 300;
    QTest::newRow("gzip of junk") << Script::ok("this is no gzip stream",
                                                "Content-Encoding: gzip\r\n")
                                  << longDeadline << u"The response could not be decompressed."_s
                                  << 1000 << 1 << 300;
    // Qt 6.4 takes the first reply for the final one and cannot read the 200 after it.
    QTest::newRow("103, then 200")
        << Script::informationalFirst(103, valid) << longDeadline
        << u"The Kelvra VPN server sent only an informational reply (status 103)."_s << 1000 << 1
        << 300;
    QTest::newRow("redirect to file:")
        << Script::redirect("file:///etc/passwd") << longDeadline
        << u"The redirect to file:///etc/passwd was refused."_s << 1000 << 1 << 300;
    QTest::newRow("redirect to another scheme, with a password")
        << Script::redirect("ftp://user:secret@files.example/snapshot") << longDeadline
        << u"The redirect to ftp://files.example/snapshot was refused."_s << 1000 << 1 << 300;
    QTest::newRow("redirect to data:")
        << Script::redirect("data:application/json,{}") << longDeadline
        << u"The redirect to data:application/json,%7B%7D was refused."_s << 1000 << 1 << 300;
    QByteArray manyHeaders;
    for (int i = 0; i < 200; ++i)
        manyHeaders += "X-Filler-" + QByteArray::number(i) + ": x\r\n";
    const QString malformed = u"The server sent a malformed reply."_s;
    // Qt sends a request once more when the server closed the connection before Qt had read
    // the whole reply, which happens in these two rows when the machine is busy.
    QTest::newRow("200 headers") << Script::ok(valid, manyHeaders) << longDeadline << malformed
                                 << 1000 << 2 << 300;
    // Qt reads a header line at about 3 s per megabyte, sending no signal meanwhile: the idle
    // time-out must be longer than that here.
    QTest::newRow("a header line of 1 MB")
        << Script::ok(valid, "X-Filler: " + QByteArray(1 << 20, 'x') + "\r\n") << longDeadline
        << malformed << 10000 << 2 << 8000;
    // Every answer sends the request on again: followed ten times, then given up (Qt alone
    // would follow 50). Qt sends a request again when the server closed the connection under
    // it, hence a few more than eleven.
    QTest::newRow("endless chain of redirects")
        << Script::redirect("/again") << longDeadline
        << u"The server redirected the request more than 10 times."_s << 2000 << 16 << 300;
}

void TestAPIClient::endsEveryHostileReplyInTime()
{
    QFETCH(HostileServer::Script, script);
    QFETCH(int, deadlineMs);
    QFETCH(QString, expected);
    QFETCH(int, withinMs);
    QFETCH(int, requests);
    QFETCH(int, idleMs);

    HostileServer server;
    QVERIFY(server.listen());
    server.setScript(script);
    HttpLimits limits = APIClient::defaultLimits;
    limits.idleTimeout = std::chrono::milliseconds{idleMs};
    limits.deadline = std::chrono::milliseconds{deadlineMs};
    QElapsedTimer clock;
    clock.start();
    const APIClient::Outcome<SharedSnapshot> outcome = fetch(server.url(), limits);
    QCOMPARE(message(outcome), expected);
    QVERIFY2(clock.elapsed() < withinMs, qPrintable(u"took %1 ms"_s.arg(clock.elapsed())));
    QVERIFY2(server.requests() >= 1 && server.requests() <= requests,
             qPrintable(u"%1 requests"_s.arg(server.requests())));
}

QTEST_GUILESS_MAIN(TestAPIClient)
#include "test_api_client.moc"
