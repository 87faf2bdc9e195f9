/*
 * Drives DevBackend over real loopback sockets and checks two things: the bytes that come back and
 * the request log the backend keeps. Tests set up snapshots, routes or faults through the
 * backend's setters first, then talk to it with a raw TCP client, or with QNetworkAccessManager
 * where an HTTP client's own view matters. The usual path is send(), waitClosed(), then
 * parseAnswer(), because the end of an answer is taken from the server closing the connection.
 * Server and client live in one process, so waiting is done by spinning the event loop; a blocking
 * wait would keep the backend from answering.
 */
#include "dev_backend.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSet>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

#include <algorithm>
#include <memory>
#include <optional>

using kelvra::DevBackend;

namespace {

// A plain TCP client for the cases an HTTP client cannot produce or would hide.
class RawClient
{
public:
    // Returns once connected or after qWaitFor's default five seconds. A failed connection is not
    // reported here; it shows up as send() returning false.
    explicit RawClient(quint16 port)
    {
        // Keeps an application-wide proxy from getting between the test and the loopback port.
        m_socket.setProxy(QNetworkProxy::NoProxy);
        // Both handlers are in place before connectToHost(), so early data or an early close
        // cannot be missed. They capture this, so the object must stay where it was built.
        QObject::connect(&m_socket, &QTcpSocket::readyRead,
                         [this] { m_received += m_socket.readAll(); });
        QObject::connect(&m_socket, &QTcpSocket::disconnected, [this] { m_closed = true; });
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        m_connected =
            QTest::qWaitFor([this] { return m_socket.state() == QAbstractSocket::ConnectedState; });
    }

    // Writes each chunk on its own, giving the server time to read it before the next one.
    // False when the connection never came up or a chunk did not go out before the server
    // closed.
    bool send(const QList<QByteArray>& chunks)
    {
        for (qsizetype i = 0; i < chunks.size(); ++i) {
            if (!m_connected)
                return false;
            // The pause runs the event loop so that the server reads the earlier chunk by itself.
            // Without it two chunks could arrive in one read, and the rows that split a request
            // would no longer test a split.
            if (i > 0)
                QTest::qWait(50);
            m_socket.write(chunks[i]);
            // Zero bytesToWrite() means that the kernel has taken the bytes, not that the server
            // has read them. A close by the server also ends the wait and counts as success, which
            // the oversized requests need because the server may hang up with bytes still queued.
            if (!QTest::qWaitFor([this] { return m_closed || m_socket.bytesToWrite() == 0; }))
                return false;
        }
        return true;
    }

    // True when the server closed the connection within timeout.
    bool waitClosed(int timeout = 5000)
    {
        // Returns at once if the close has already been seen. The stall test passes a short
        // timeout and expects false.
        return QTest::qWaitFor([this] { return m_closed; }, timeout);
    }

    QByteArray received() const { return m_received; }

private:
    QTcpSocket m_socket;
    // Everything since the connection opened; it is not cleared between sends, so each exchange
    // uses a client of its own.
    QByteArray m_received;
    // Set once by the constructor and left true after a close, so it tells whether the connection
    // ever came up, not whether it is still open.
    bool m_connected = false;
    bool m_closed = false;
};

// One answer split into its parts, without any check that the parts agree; comparing
// Content-Length with the body is left to the tests.
struct HttpAnswer
{
    int status = 0;
    // A repeated header keeps its last value, since insert() replaces the earlier one.
    QHash<QByteArray, QByteArray> headers; // names in lower case
    // All bytes after the blank line, not cut at Content-Length, so a wrong length is visible.
    QByteArray body;
};

// Expects the whole answer, so call it after waitClosed(). Returns nullopt for empty input, a
// missing blank line, another protocol version, a status that is not a number, or a header line
// without a name and colon.
std::optional<HttpAnswer> parseAnswer(const QByteArray& bytes)
{
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    if (end < 0 || !bytes.startsWith("HTTP/1.1 "))
        return std::nullopt;
    // Splitting at the line feed leaves a carriage return at the end of the lines before the last;
    // trimmed() below removes it from the header values.
    QList<QByteArray> lines = bytes.left(end).split('\n');
    HttpAnswer answer;
    bool ok = false;
    // "HTTP/1.1 " is 9 characters long, so "HTTP/1.1 404 Not Found" gives "404". takeFirst() also
    // removes the status line, leaving just headers for the loop.
    answer.status = lines.takeFirst().mid(9, 3).toInt(&ok);
    if (!ok)
        return std::nullopt;
    for (const QByteArray& line : lines) {
        const qsizetype colon = line.indexOf(':');
        // Catches both a missing colon (-1) and an empty name (0).
        if (colon <= 0)
            return std::nullopt;
        answer.headers.insert(line.left(colon).toLower(), line.mid(colon + 1).trimmed());
    }
    // The 4 skips the blank-line sequence that was found at end.
    answer.body = bytes.mid(end + 4);
    return answer;
}

// Puts the target in unchanged, so callers can send queries and absolute-form targets that an HTTP
// client might rewrite.
QByteArray get(const QByteArray& target)
{
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: application/json\r\n\r\n";
}

// Its empty metrics set it apart from the built-in snapshot, so getting it back proves that
// setSnapshot() took effect.
const QByteArray testSnapshot = R"({"owner_name":"Test","headline":"","metrics":[],"items":[]})";
const QByteArray appcast = R"({"versions":[{"version":"1.2.0"}]})";

} // namespace

// QtTest runs the slots in declaration order. A slot ending in _data fills the table for the slot
// of the same name, which then runs once per row, with init() and cleanup() around each row.
class TestDevBackend : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void builtInSnapshotIsAValidDocument();
    void listenReportsPortAndFailures();
    void servesSnapshotToAnHttpClient();
    void routes_data();
    void routes();
    void parsesRequests_data();
    void parsesRequests();
    void rejectsOversizedHeaderBlock_data();
    void rejectsOversizedHeaderBlock();
    void fixedStatus_data();
    void fixedStatus();
    void stallKeepsTheConnectionSilent();
    void brokenAnswers_data();
    void brokenAnswers();

private:
    // Set from init() until cleanup(), except that the stall test destroys it early on purpose. A
    // new instance per row also means an empty request log, which the exact counts below depend
    // on.
    std::unique_ptr<DevBackend> m_backend;
};

// The port is not assumed anywhere; tests ask port() or baseUrl() after listening. If listen()
// fails here, QtTest does not run the test body.
void TestDevBackend::init()
{
    m_backend = std::make_unique<DevBackend>();
    QVERIFY2(m_backend->listen(), qPrintable(m_backend->errorString()));
}

// Closes the port before the next row starts. Resetting an already empty pointer does nothing, so
// this also works after the stall test.
void TestDevBackend::cleanup()
{
    m_backend.reset();
}

// Checks the rules that the built-in document must keep: required strings, optional fields, unique
// ids, and enough variety to fill every section. Anyone editing that document has to stay within
// these ranges.
void TestDevBackend::builtInSnapshotIsAValidDocument()
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(DevBackend::builtInSnapshot(), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonObject root = document.object();

    QVERIFY(root.value("owner_name").isString());
    QVERIFY(root.value("owner_name").toString() != "Orlena");
    QVERIFY(root.value("headline").toString().contains("kelvra-dev-backend"));

    const QJsonArray metrics = root.value("metrics").toArray();
    QVERIFY(metrics.size() >= 4 && metrics.size() <= 5);
    QSet<QString> ids;
    for (const QJsonValue& value : metrics) {
        const QJsonObject metric = value.toObject();
        for (const char* key : {"id", "label", "value"})
            QVERIFY2(metric.value(key).isString(), key);
        // value() gives Undefined for a key that is not there, so an optional field may be a
        // string, null or left out, but not a number, say.
        QVERIFY(metric.value("detail").isString() || metric.value("detail").isNull() ||
                metric.value("detail").isUndefined());
        ids.insert(metric.value("id").toString());
    }
    // The sizes match just when no id repeats: five metrics of which two share an id would leave
    // four in the set.
    QCOMPARE(ids.size(), metrics.size());
    // The size check above guarantees that there is a first metric.
    const QJsonObject first = metrics.first().toObject();
    QVERIFY(first.value("label") != "Status" || first.value("value") != "Off");

    const QStringList sections{"Status", "Locations", "Devices", "Activity"};
    QHash<QString, int> perSection;
    bool unread = false;
    bool badge = false;
    bool nonAscii = false;
    // Metric ids and item ids are checked apart, so a metric and an item may share an id.
    ids.clear();
    const QJsonArray items = root.value("items").toArray();
    for (const QJsonValue& value : items) {
        const QJsonObject item = value.toObject();
        for (const char* key : {"id", "section", "title", "subtitle"})
            QVERIFY2(item.value(key).isString(), key);
        QVERIFY2(sections.contains(item.value("section").toString()),
                 qPrintable(item.value("section").toString()));
        for (const char* key : {"meta", "badge"}) {
            const QJsonValue optional = item.value(key);
            QVERIFY2(optional.isString() || optional.isNull() || optional.isUndefined(), key);
        }
        const QJsonValue flag = item.value("unread");
        QVERIFY(flag.isBool() || flag.isNull() || flag.isUndefined());
        // operator[] starts a section that has not been seen at 0.
        ++perSection[item.value("section").toString()];
        unread = unread || flag.toBool();
        badge = badge || item.value("badge").isString();
        // Wants at least one title with a character beyond ASCII, for example é, which is 0xe9.
        for (const QChar c : item.value("title").toString())
            nonAscii = nonAscii || c.unicode() > 0x7f;
        ids.insert(item.value("id").toString());
    }
    QCOMPARE(ids.size(), items.size());
    int largest = 0;
    for (const QString& section : sections) {
        // value() yields 0 for a section without items, so an empty section fails here instead of
        // being passed over.
        QVERIFY2(perSection.value(section) >= 2 && perSection.value(section) <= 6,
                 qPrintable(section));
        largest = std::max(largest, perSection.value(section));
    }
    // With 2 to 6 items in each of the four sections and one section above 4, the document holds
    // between 11 (2+2+2+5) and 24 items.
    QVERIFY(largest > 4);
    QVERIFY(unread);
    QVERIFY(badge);
    QVERIFY(nonAscii);
}

void TestDevBackend::listenReportsPortAndFailures()
{
    QVERIFY(m_backend->port() != 0);
    QCOMPARE(m_backend->baseUrl(),
             QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_backend->port())));

    // A backend that is already listening refuses a second listen() and gives a reason; the
    // failure is returned, not thrown.
    QVERIFY(!m_backend->listen());
    QVERIFY(!m_backend->errorString().isEmpty());

    DevBackend second;
    // The port is held by m_backend, so another instance cannot bind it. After the failure, port()
    // is 0 and baseUrl() is empty, which callers can use to tell that it is not listening.
    QVERIFY(!second.listen(QHostAddress::LocalHost, m_backend->port()));
    QVERIFY(!second.errorString().isEmpty());
    QCOMPARE(second.port(), quint16(0));
    QVERIFY(second.baseUrl().isEmpty());
}

void TestDevBackend::servesSnapshotToAnHttpClient()
{
    // Has to exist before the first request, as a spy records just the signals emitted after it
    // was made.
    QSignalSpy received(m_backend.get(), &DevBackend::requestReceived);
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    const QUrl url = m_backend->baseUrl().resolved(QUrl("/api/v1/snapshot"));

    QNetworkRequest request(url);
    request.setRawHeader("Accept", "application/json");
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    // The spy is created before control returns to the event loop, where the reply makes progress,
    // so finished() cannot slip past it.
    QVERIFY(QSignalSpy(reply.get(), &QNetworkReply::finished).wait(5000));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QCOMPARE(reply->header(QNetworkRequest::ContentTypeHeader).toString(), "application/json");
    // Nothing has called setSnapshot() yet, so the built-in document is what a new backend serves.
    QCOMPARE(reply->readAll(), DevBackend::builtInSnapshot());

    // The next request has no Accept header; both are listed in order.
    m_backend->setSnapshot(testSnapshot);
    reply.reset(manager.get(QNetworkRequest(QUrl(url.toString() + "?since=7"))));
    QVERIFY(QSignalSpy(reply.get(), &QNetworkReply::finished).wait(5000));
    QCOMPARE(reply->readAll(), testSnapshot);

    const QList<DevBackend::Request> requests = m_backend->requests();
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests[0].method, "GET");
    QCOMPARE(requests[0].path, "/api/v1/snapshot");
    QCOMPARE(requests[0].accept, "application/json");
    QVERIFY(requests[0].headers.contains(
        std::pair<QByteArray, QByteArray>("Accept", "application/json")));
    // The query stays in the logged path, although it plays no part in choosing the answer.
    QCOMPARE(requests[1].path, "/api/v1/snapshot?since=7");
    // A missing Accept header reads as an empty string, not as an error.
    QCOMPARE(requests[1].accept, "");

    QCOMPARE(received.size(), 2);
    // First argument of the first emission: the signal carries the same Request that the log
    // keeps.
    QCOMPARE(received[0][0].value<DevBackend::Request>().accept, "application/json");

    m_backend->clearRequests();
    QVERIFY(m_backend->requests().isEmpty());
}

void TestDevBackend::routes_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body"); // empty: a JSON error object

    QTest::newRow("snapshot") << QByteArray("/api/v1/snapshot") << 200
                              << QByteArray("application/json") << testSnapshot;
    // The query, including its escaped space, is left out of the match.
    QTest::newRow("snapshot with query") << QByteArray("/api/v1/snapshot?since=42&x=%20") << 200
                                         << QByteArray("application/json") << testSnapshot;
    // Proxies are sent targets in this form; it is matched by its path alone.
    QTest::newRow("absolute-form target") << QByteArray("http://127.0.0.1/api/v1/snapshot") << 200
                                          << QByteArray("application/json") << testSnapshot;
    QTest::newRow("route") << QByteArray("/apps/vpn/appcast.json") << 200
                           << QByteArray("application/json") << appcast;
    QTest::newRow("route with query") << QByteArray("/apps/vpn/appcast.json?channel=beta") << 200
                                      << QByteArray("application/json") << appcast;
    QTest::newRow("route with own status and type")
        << QByteArray("/feed.xml") << 503 << QByteArray("application/xml") << QByteArray("<down/>");
    QTest::newRow("unknown path") << QByteArray("/api/v1/other") << 404
                                  << QByteArray("application/json") << QByteArray();
    // This row and the next pin down that paths match exactly: neither a shorter path nor a
    // trailing slash finds the snapshot.
    QTest::newRow("prefix of the snapshot path")
        << QByteArray("/api/v1/snap") << 404 << QByteArray("application/json") << QByteArray();
    QTest::newRow("snapshot path with slash")
        << QByteArray("/api/v1/snapshot/") << 404 << QByteArray("application/json") << QByteArray();
    QTest::newRow("root") << QByteArray("/") << 404 << QByteArray("application/json")
                          << QByteArray();
}

// Sets up the same snapshot and two routes for every row, so a row also shows that the other
// routes do not interfere.
void TestDevBackend::routes()
{
    QFETCH(QByteArray, target);
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);

    m_backend->setSnapshot(testSnapshot);
    m_backend->setRoute("/apps/vpn/appcast.json", 200, appcast);
    m_backend->setRoute("/feed.xml", 503, "<down/>", "application/xml");

    RawClient client(m_backend->port());
    QVERIFY(client.send({get(target)}));
    QVERIFY(client.waitClosed());
    const std::optional<HttpAnswer> answer = parseAnswer(client.received());
    QVERIFY2(answer, client.received().constData());
    QCOMPARE(answer->status, status);
    QCOMPARE(answer->headers.value("content-type"), contentType);
    // The body was read up to the close, so this catches a length that is too small as well as one
    // that is too large.
    QCOMPARE(answer->headers.value("content-length"), QByteArray::number(answer->body.size()));
    QCOMPARE(answer->headers.value("connection"), "close");
    // An empty body in the table stands for the 404 rows: the wording of the error is free, but it
    // must be a JSON object with a string under "error".
    if (body.isEmpty()) {
        const QJsonObject error = QJsonDocument::fromJson(answer->body).object();
        QVERIFY2(error.value("error").isString(), answer->body.constData());
    } else {
        QCOMPARE(answer->body, body);
    }
    QCOMPARE(m_backend->requests().size(), 1);
    // The log holds the target exactly as sent, with its query and, for the absolute-form row, its
    // scheme and host.
    QCOMPARE(m_backend->requests().first().path, target);
}

// Each chunk is written separately. listed tells whether the request must appear in requests():
// the rows answered with 400 leave no trace there.
void TestDevBackend::parsesRequests_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<QByteArray>("accept");

    const QByteArray line = "GET /api/v1/snapshot HTTP/1.1\r\n";
    // The cut falls inside the path. Acting on the first read alone would look up "/api/v1/snap",
    // which is a 404.
    QTest::newRow("request line split")
        << QList<QByteArray>{"GET /api/v1/snap", "shot HTTP/1.1\r\nAccept: a/b\r\n\r\n"} << 200
        << true << QByteArray("a/b");
    // Here the blank line that ends the headers is itself spread over two reads.
    QTest::newRow("blank line split")
        << QList<QByteArray>{line + "Accept: a/b\r\n\r", "\n"} << 200 << true << QByteArray("a/b");
    QTest::newRow("bare line feeds") << QList<QByteArray>{"GET /api/v1/snapshot HTTP/1.1\nAccept: "
                                                          "a/b\n\n"}
                                     << 200 << true << QByteArray("a/b");
    QTest::newRow("blank line before request")
        << QList<QByteArray>{"\r\n" + line + "\r\n"} << 200 << true << QByteArray();
    // Repeated headers are joined in order with a comma and a space. The second has no space after
    // its colon and two after its value, and neither affects the result.
    QTest::newRow("accept in any case, repeated")
        << QList<QByteArray>{line + "accept: a/b\r\nX: y\r\nACCEPT:c/d  \r\n\r\n"} << 200 << true
        << QByteArray("a/b, c/d");
    // The method does not affect the answer, and "hello" must not be taken for the start of a
    // second request.
    QTest::newRow("body ignored") << QList<QByteArray>{"POST /api/v1/snapshot HTTP/1.0\r\n"
                                                       "Content-Length: 5\r\n\r\nhello"}
                                  << 200 << true << QByteArray();
    QTest::newRow("head") << QList<QByteArray>{"HEAD /api/v1/snapshot HTTP/1.1\r\n\r\n"} << 200
                          << true << QByteArray();
    // 61440 bytes of padding pass here, while 66560 are refused in rejectsOversizedHeaderBlock(),
    // so the limit has to lie between those sizes.
    QTest::newRow("large header below the limit")
        << QList<QByteArray>{line + "X-Pad: " + QByteArray(60 * 1024, 'p') + "\r\n\r\n"} << 200
        << true << QByteArray();
    // The length is given because the data has zero bytes; read as a C string it would end after
    // three bytes, before the blank line.
    QTest::newRow("binary garbage")
        << QList<QByteArray>{QByteArray("\x16\x03\x01\x00\xa5\x01\x00\x00\xa1\x03\x03\r\n\r\n", 15)}
        << 400 << false << QByteArray();
    QTest::newRow("no version") << QList<QByteArray>{"GET /api/v1/snapshot\r\n\r\n"} << 400 << false
                                << QByteArray();
    QTest::newRow("double space") << QList<QByteArray>{"GET  /api/v1/snapshot HTTP/1.1\r\n\r\n"}
                                  << 400 << false << QByteArray();
    QTest::newRow("header without colon")
        << QList<QByteArray>{line + "Accept application/json\r\n\r\n"} << 400 << false
        << QByteArray();
    QTest::newRow("space before colon")
        << QList<QByteArray>{line + "Accept : a/b\r\n\r\n"} << 400 << false << QByteArray();
    // A line that continues the previous header is refused, not joined to it.
    QTest::newRow("folded header")
        << QList<QByteArray>{line + "Accept: a/b\r\n c/d\r\n\r\n"} << 400 << false << QByteArray();
}

void TestDevBackend::parsesRequests()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(int, status);
    QFETCH(bool, listed);
    QFETCH(QByteArray, accept);

    RawClient client(m_backend->port());
    QVERIFY(client.send(chunks));
    QVERIFY(client.waitClosed());
    const std::optional<HttpAnswer> answer = parseAnswer(client.received());
    QVERIFY2(answer, client.received().constData());
    QCOMPARE(answer->status, status);

    const bool head = chunks.first().startsWith("HEAD");
    // For a 400 the body's text is not prescribed: comparing it with itself leaves just the
    // Content-Length check.
    const QByteArray expectedBody = status == 200 ? DevBackend::builtInSnapshot() : answer->body;
    QCOMPARE(answer->headers.value("content-length"), QByteArray::number(expectedBody.size()));
    // HEAD announces the length of the snapshot but sends none of it.
    QCOMPARE(answer->body, head ? QByteArray() : expectedBody);

    QCOMPARE(m_backend->requests().size(), listed ? 1 : 0);
    if (listed) {
        QCOMPARE(m_backend->requests().first().path, "/api/v1/snapshot");
        QCOMPARE(m_backend->requests().first().accept, accept);
    }
}

void TestDevBackend::rejectsOversizedHeaderBlock_data()
{
    QTest::addColumn<QByteArray>("request");

    const QByteArray line = "GET /api/v1/snapshot HTTP/1.1\r\n";
    // No line feed at all, so the limit has to apply to an unfinished line too, not just to
    // complete headers.
    QTest::newRow("one endless line") << QByteArray(70 * 1024, 'G');
    // Each header is 17 bytes, so 4200 of them make 71400. None is long by itself; the sum is what
    // goes over the limit, and no blank line ever follows.
    QTest::newRow("endless headers") << line + QByteArray("X-Pad: pppppppp\r\n").repeated(4200);
    // This block is properly ended, so being complete must not get it past the limit.
    QTest::newRow("complete but too long")
        << line + "X-Pad: " + QByteArray(65 * 1024, 'p') + "\r\n\r\n";
    QTest::newRow("endless carriage returns") << QByteArray(70 * 1024, '\r');
}

void TestDevBackend::rejectsOversizedHeaderBlock()
{
    QFETCH(QByteArray, request);

    {
        RawClient client(m_backend->port());
        QVERIFY(client.send({request}));
        QVERIFY(client.waitClosed());
        // The server may close before all of the request has been read, and the kernel then
        // resets the connection, which can swallow the answer.
        if (!client.received().isEmpty())
            QVERIFY2(client.received().startsWith("HTTP/1.1 431 "),
                     client.received().left(100).constData());
    }
    // Must come before the next client, whose request is logged.
    QVERIFY(m_backend->requests().isEmpty());

    // A second connection shows that refusing the first one left the backend able to serve.
    RawClient next(m_backend->port());
    QVERIFY(next.send({get("/api/v1/snapshot")}));
    QVERIFY(next.waitClosed());
    QVERIFY(next.received().startsWith("HTTP/1.1 200 OK\r\n"));
}

void TestDevBackend::fixedStatus_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<std::optional<QByteArray>>("body"); // nullopt: no body, no Content-Length

    const QByteArray snapshot = "/api/v1/snapshot";
    QTest::newRow("503") << 503 << snapshot << std::optional(testSnapshot);
    QTest::newRow("299") << 299 << snapshot << std::optional(testSnapshot);
    QTest::newRow("300") << 300 << snapshot << std::optional(testSnapshot);
    QTest::newRow("302") << 302 << snapshot << std::optional(testSnapshot);
    // The route was set to 503, so this shows that the fixed status replaces a route's own status
    // while its body is kept.
    QTest::newRow("200 on a route that fails")
        << 200 << QByteArray("/feed.xml") << std::optional(QByteArray("<down/>"));
    // HTTP gives 204, 304 and 1xx answers no body, so for these rows the snapshot is dropped along
    // with its length.
    QTest::newRow("204") << 204 << snapshot << std::optional<QByteArray>();
    QTest::newRow("304") << 304 << snapshot << std::optional<QByteArray>();
    QTest::newRow("100") << 100 << snapshot << std::optional<QByteArray>();
}

void TestDevBackend::fixedStatus()
{
    QFETCH(int, status);
    QFETCH(QByteArray, target);
    QFETCH(std::optional<QByteArray>, body);

    m_backend->setSnapshot(testSnapshot);
    m_backend->setRoute("/feed.xml", 503, "<down/>", "application/xml");
    m_backend->setFixedStatus(status);
    // Setting a status also switches the fault mode; no separate setFault() is needed.
    QCOMPARE(m_backend->fault(), DevBackend::Fault::FixedStatus);

    RawClient client(m_backend->port());
    QVERIFY(client.send({get(target)}));
    QVERIFY(client.waitClosed());
    const std::optional<HttpAnswer> answer = parseAnswer(client.received());
    QVERIFY2(answer, client.received().constData());
    QCOMPARE(answer->status, status);
    // Even 300 and 302 name no target, so a client has nowhere to follow them to.
    QVERIFY(!answer->headers.contains("location"));
    QCOMPARE(answer->headers.value("connection"), "close");
    if (body) {
        QCOMPARE(answer->headers.value("content-length"), QByteArray::number(body->size()));
        QCOMPARE(answer->body, *body);
    } else {
        QVERIFY(!answer->headers.contains("content-length"));
        QVERIFY(answer->body.isEmpty());
    }
    QCOMPARE(m_backend->requests().size(), 1);
}

void TestDevBackend::stallKeepsTheConnectionSilent()
{
    m_backend->setFault(DevBackend::Fault::Stall);
    QSignalSpy received(m_backend.get(), &DevBackend::requestReceived);

    RawClient client(m_backend->port());
    // The second chunk ends in a blank line like a request does, yet it must not be counted as
    // one. send() still succeeds, since it waits just for the kernel to take the bytes.
    QVERIFY(client.send({get("/api/v1/snapshot"), "more bytes after the request\r\n\r\n"}));
    // Passing means waiting the full time, hence 300 ms and not the default.
    QVERIFY(!client.waitClosed(300));
    QVERIFY(client.received().isEmpty());
    QCOMPARE(received.size(), 1);
    QCOMPARE(m_backend->requests().size(), 1);

    // Going away with the connection still open closes it.
    m_backend.reset();
    QVERIFY(client.waitClosed());
    QVERIFY(client.received().isEmpty());
}

void TestDevBackend::brokenAnswers_data()
{
    QTest::addColumn<DevBackend::Fault>("fault");

    QTest::newRow("not http") << DevBackend::Fault::NotHttp;
    QTest::newRow("close") << DevBackend::Fault::Close;
}

void TestDevBackend::brokenAnswers()
{
    QFETCH(DevBackend::Fault, fault);
    m_backend->setFault(fault);

    RawClient client(m_backend->port());
    QVERIFY(client.send({get("/api/v1/snapshot")}));
    QVERIFY(client.waitClosed());
    if (fault == DevBackend::Fault::NotHttp) {
        QVERIFY(client.received().count('\n') >= 2);
        QVERIFY(!client.received().startsWith("HTTP"));
    } else {
        // The connection closes without a single byte, although the request was read and logged.
        QVERIFY(client.received().isEmpty());
    }

    // An HTTP client sees a failure, not some reply.
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    const std::unique_ptr<QNetworkReply> reply(
        manager.get(QNetworkRequest(m_backend->baseUrl().resolved(QUrl("/api/v1/snapshot")))));
    QVERIFY(QSignalSpy(reply.get(), &QNetworkReply::finished).wait(5000));
    QVERIFY(reply->error() != QNetworkReply::NoError);
    // No status attribute means that the client never recognised a status line, so the failure is
    // not an ordinary HTTP error.
    QVERIFY(!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid());

    // A lower bound, because QNetworkAccessManager may send a request again when the connection
    // drops. The first entry is the raw client's.
    QVERIFY(m_backend->requests().size() >= 2);
    QCOMPARE(m_backend->requests().first().path, "/api/v1/snapshot");
}

// Runs on a QCoreApplication, so no display is needed. The moc include below it is required
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestDevBackend)
#include "test_dev_backend.moc"
