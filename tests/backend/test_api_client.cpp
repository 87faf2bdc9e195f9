#include "backend/api_client.h"
#include "dev_backend.h"

#include "test_support.h"

#include <QDir>
#include <QTemporaryDir>

#include <QCoroTask>

using namespace kelvra;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

APIClient::Outcome<AppSnapshot> fetch(const QUrl& baseURL, std::chrono::milliseconds timeout = 15s)
{
    return QCoro::waitFor(APIClient(baseURL, HttpSession::shared(), timeout).fetchSnapshot());
}

QString message(const APIClient::Outcome<AppSnapshot>& outcome)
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
    const APIClient::Outcome<AppSnapshot> outcome = fetch(m_backend->baseUrl());
    QVERIFY2(outcome, qPrintable(message(outcome)));
    QCOMPARE(outcome.value().ownerName, "Dev Backend");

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
    QTest::newRow("199") << 199 << u"The Kelvra VPN server returned status 199."_s;
}

void TestAPIClient::checksTheStatusBeforeReadingTheBody()
{
    QFETCH(int, status);
    QFETCH(QString, expected);

    // The body is a valid snapshot whatever the status, so only the status can fail it.
    m_backend->setFixedStatus(status);
    const APIClient::Outcome<AppSnapshot> outcome = fetch(m_backend->baseUrl());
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
    const APIClient::Outcome<AppSnapshot> outcome = fetch(m_backend->baseUrl());
    QVERIFY(!outcome);
    QVERIFY(std::holds_alternative<JsonError>(outcome.error()));
    QCOMPARE(message(outcome), expected);
}

void TestAPIClient::passesTransportErrorsOn()
{
    m_backend->setFault(DevBackend::Fault::Close);
    const APIClient::Outcome<AppSnapshot> dropped = fetch(m_backend->baseUrl());
    QVERIFY(!dropped);
    QVERIFY(std::holds_alternative<TransportError>(dropped.error()));
    QCOMPARE(message(dropped), u"Connection closed"_s);

    const QUrl base = m_backend->baseUrl();
    m_backend.reset(); // nobody listens on that port any more
    const APIClient::Outcome<AppSnapshot> refused = fetch(base);
    QVERIFY(!refused);
    QCOMPARE(std::get<TransportError>(refused.error()).code, QNetworkReply::ConnectionRefusedError);
    QCOMPARE(message(refused), u"Connection refused"_s);
}

void TestAPIClient::timesOutWhenTheServerGoesQuiet()
{
    m_backend->setFault(DevBackend::Fault::Stall);
    const APIClient::Outcome<AppSnapshot> outcome = fetch(m_backend->baseUrl(), 300ms);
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

    const APIClient::Outcome<AppSnapshot> outcome = fetch(QUrl::fromLocalFile(dir.path()));
    QCOMPARE(message(outcome), u"The Kelvra VPN server returned an unreadable response."_s);
}

QTEST_GUILESS_MAIN(TestAPIClient)
#include "test_api_client.moc"
