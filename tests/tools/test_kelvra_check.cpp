/*
 * Runs the kelvra-check program as a child process and checks its exit code, standard output and
 * standard error. Input reaches it through arguments, standard input, a temporary file, saved
 * settings, or HTTP from a DevBackend inside the test process. That backend can answer just while
 * the test's event loop runs, so check() waits for the child without blocking. The expected exit
 * codes are 0 for success, 1 for input or a server that could not be used, and 2 for wrong usage.
 */
#include "app_settings.h"
#include "dev_backend.h"
#include "settings_store.h"

#include "test_support.h"
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>

#include <QCoroProcess>
#include <QCoroTask>

using namespace kelvra;
using namespace Qt::StringLiterals;

namespace {

// What one run left behind. The -1 remains when the program could not be started, so no comparison
// with an expected exit code can pass by accident.
struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs kelvra-check without blocking the event loop, so that an in-process backend can answer.
Run check(const QStringList& args, const QByteArray& input = {})
{
    QProcess process;
    process.start(QStringLiteral(KELVRA_CHECK), args);
    if (!process.waitForStarted())
        return {};
    process.write(input);
    // The end of input has to be signalled, or a child that reads standard input to its end would
    // wait forever.
    process.closeWriteChannel();
    // Spins the event loop until the child exits or 30 seconds pass; QProcess's own blocking wait
    // would starve the backend that the child may be talking to.
    QCoro::waitFor(qCoro(process).waitForFinished(std::chrono::seconds(30)));
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

// Output that is not a JSON object becomes an empty object, so the checks on its fields fail
// without a crash.
QJsonObject parsed(const QByteArray& out)
{
    return QJsonDocument::fromJson(out).object();
}

} // namespace

class TestKelvraCheck : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void printsAReadableSnapshot();
    void explainsAnUnreadableSnapshot();
    void fetchesLikeTheApp_data();
    void fetchesLikeTheApp();
    void usesTheSavedBaseURL();
    void anHttpsRunEndsWithoutWarnings();
    void comparesFeedsWithAVersion_data();
    void comparesFeedsWithAVersion();
    void checksAFeedOverHttp();
    void comparesTwoVersions();
    void rejectsUnknownCommands();

private:
    // Built with the test object, before any child starts, so the children inherit its
    // directories. It is shared by all tests, which is why init() clears the settings file.
    TestHome m_home;
    std::unique_ptr<DevBackend> m_backend;
};

void TestKelvraCheck::init()
{
    // Drops an address saved by an earlier test. A missing file is fine: remove() just returns
    // false.
    QFile::remove(SettingsStore().fileName());
    m_backend = std::make_unique<DevBackend>();
    QVERIFY(m_backend->listen());
}

void TestKelvraCheck::printsAReadableSnapshot()
{
    const QByteArray doc =
        R"({"owner_name":"Ada","headline":"Hi","metrics":[{"id":"m","label":"L","value":"1"}],
        "items":[{"id":"i","section":"Status","title":"T","subtitle":"S · x","meta":"","unread":true}]})";
    QTemporaryFile file;
    QVERIFY(file.open());
    file.write(doc);
    // Closing flushes the document to disk for the child to read; the file itself stays until the
    // object goes out of scope.
    file.close();

    for (const QStringList& args : {QStringList{u"snapshot"_s}, QStringList{u"snapshot"_s, u"-"_s},
                                    QStringList{u"snapshot"_s, file.fileName()}}) {
        const Run run = check(args, doc);
        QCOMPARE(run.exitCode, 0);
        const QJsonObject snapshot = parsed(run.out);
        // QJsonObject sorts its keys, so the expected list is alphabetical. Note the change of
        // name: owner_name goes in and ownerName comes out.
        QCOMPARE(snapshot.keys(),
                 QStringList({u"headline"_s, u"items"_s, u"metrics"_s, u"ownerName"_s}));
        QCOMPARE(snapshot[u"ownerName"].toString(), u"Ada"_s);
        const QJsonObject metric = snapshot[u"metrics"][0].toObject();
        QCOMPARE(metric.keys(), QStringList({u"detail"_s, u"id"_s, u"label"_s, u"value"_s}));
        // The input has no detail, and the output still has the key, as null.
        QVERIFY(metric[u"detail"].isNull());
        const QJsonObject item = snapshot[u"items"][0].toObject();
        // id, section, title, subtitle, meta, badge and unread: all are printed, though badge is
        // not in the input.
        QCOMPARE(item.keys().size(), 7);
        QCOMPARE(item[u"subtitle"].toString(), u"S \u00b7 x"_s);
        QCOMPARE(item[u"meta"], QJsonValue(u""_s)); // present and empty, not null
        QVERIFY(item[u"badge"].isNull());
        QCOMPARE(item[u"unread"], QJsonValue(true));
    }
}

void TestKelvraCheck::explainsAnUnreadableSnapshot()
{
    const Run run = check({u"snapshot"_s}, R"({"owner_name":"Ada","headline":"Hi","metrics":[],
        "items":[{"id":"i","section":"Status","title":"T","subtitle":"S","unread":1}]})");
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.out.isEmpty());
    // The message names the exact place, with the item's index counted from 0, and nothing goes to
    // standard output.
    QCOMPARE(run.err, R"("items[0].unread" must be true, false or null, but it is a number.)"
                      "\n");

    const Run missing = check({u"snapshot"_s, u"/nonexistent/snapshot.json"_s});
    QCOMPARE(missing.exitCode, 1);
    QVERIFY(missing.err.contains("/nonexistent/snapshot.json"));
}

void TestKelvraCheck::fetchesLikeTheApp_data()
{
    // A placeholder is needed because the port is not known until init() has run, and it changes
    // from row to row.
    QTest::addColumn<QString>("baseURL"); // @: the test backend
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("err");

    // Blanks, a line feed and a final slash around the address must not matter.
    QTest::newRow("served") << u" @/ \n"_s << 0 << 0 << QByteArray();
    QTest::newRow("503") << u"@"_s << 503 << 1
                         << QByteArray("The Kelvra VPN server returned status 503.\n");
    QTest::newRow("blank") << u"  "_s << 0 << 1
                           << QByteArray("The Kelvra VPN server address is invalid.\n");
}

void TestKelvraCheck::fetchesLikeTheApp()
{
    QFETCH(QString, baseURL);
    QFETCH(int, status);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, err);

    if (status != 0)
        m_backend->setFixedStatus(status);
    // replace() changes baseURL itself, so the last check sees the final address; the blank row
    // has no @ and stays blank.
    const Run run = check({u"backend"_s, baseURL.replace(u"@"_s, m_backend->baseUrl().toString())});
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.err, err);
    if (exitCode == 0)
        QCOMPARE(parsed(run.out)[u"ownerName"].toString(), u"Dev Backend"_s);
    // A blank address fails before anything is sent, and a 503 is not tried again.
    QCOMPARE(m_backend->requests().size(), baseURL.trimmed().isEmpty() ? 0 : 1);
}

// The server speaks no TLS, so the handshake fails: the message is the only line. (Qt's TLS
// backend once warned "QObject::connect(QObject, Unknown): invalid nullptr parameter" at the
// end of every run that used https.)
void TestKelvraCheck::anHttpsRunEndsWithoutWarnings()
{
    QTcpServer plain;
    QVERIFY(plain.listen(QHostAddress::LocalHost));
    connect(&plain, &QTcpServer::newConnection, &plain, [&plain] {
        while (QTcpSocket* socket = plain.nextPendingConnection()) {
            // Plain text where the client expects a TLS reply makes the handshake fail.
            // disconnectFromHost() still sends what was written before it closes.
            socket->write("HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
        }
    });
    const Run run = check({u"backend"_s, u"https://127.0.0.1:%1"_s.arg(plain.serverPort())});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.startsWith("SSL handshake failed: ") && run.err.count('\n') == 1,
             run.err.constData());
}

void TestKelvraCheck::usesTheSavedBaseURL()
{
    // Written under the directories of m_home, where the child process looks too, so no address
    // has to be passed.
    AppSettings().setBaseURL(m_backend->baseUrl().toString());
    const Run run = check({u"backend"_s});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(m_backend->requests().size(), 1);
    QCOMPARE(m_backend->requests().first().accept, "application/json");
}

void TestKelvraCheck::comparesFeedsWithAVersion_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("feed");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out"); // compact JSON, or the message on standard error

    const QByteArray full = R"({"version":"1.4.0","notes":"N","download_url":"https://dl.test/k"})";
    // Without --current this row holds just as long as the build's version is below 1.4.0. The
    // feed has no store link, so the search address fills in.
    QTest::newRow("newer than this build")
        << QStringList{u"appcast"_s} << full << 0
        << QByteArray(
               R"({"version":"1.4.0","notes":"N","downloadURL":"https://dl.test/k","appStoreURL":")" +
               QByteArray(KELVRA_STORE_SEARCH_URL) + "\"}");
    // 1.4 and 1.4.0 count as equal, so there is nothing to offer.
    QTest::newRow("not newer than --current")
        << QStringList{u"appcast"_s, u"-"_s, u"--current"_s, u"1.4"_s} << full << 0
        << QByteArray("null");
    // The file link becomes null and is not replaced by the search address, while the update
    // itself is still offered.
    QTest::newRow("unsafe link")
        << QStringList{u"appcast"_s, u"--current"_s, u"0.9"_s}
        << QByteArray(R"({"version":"1.0","app_store_url":"file:///etc/passwd"})") << 0
        << QByteArray(R"({"version":"1.0","notes":"","downloadURL":null,"appStoreURL":null})");
    QTest::newRow("unreadable") << QStringList{u"appcast"_s} << QByteArray(R"({"version":2})") << 1
                                << QByteArray(R"("version" must be a string, but it is a number.)");
}

void TestKelvraCheck::comparesFeedsWithAVersion()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, feed);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);

    const Run run = check(args, feed);
    QCOMPARE(run.exitCode, exitCode);
    if (exitCode == 0)
        QCOMPARE(QJsonDocument::fromJson(run.out).toJson(QJsonDocument::Compact),
                 QJsonDocument::fromJson(out).toJson(QJsonDocument::Compact));
    else
        QCOMPARE(run.err, out + '\n');
    // A bare null is neither object nor array, so the comparison above cannot be relied on for it;
    // the raw bytes are checked instead.
    if (out == "null")
        QCOMPARE(run.out, "null\n");
}

void TestKelvraCheck::checksAFeedOverHttp()
{
    m_backend->setRoute("/feed.json", 200, R"({"version":"7.1","notes":"Big one"})");
    const QString url = m_backend->baseUrl().toString() + u"/feed.json"_s;

    const Run offered = check({u"feed"_s, url});
    QCOMPARE(offered.exitCode, 0);
    QCOMPARE(parsed(offered.out)[u"version"].toString(), u"7.1"_s);
    QCOMPARE(parsed(offered.out)[u"notes"].toString(), u"Big one"_s);

    const Run current = check({u"feed"_s, url, u"--current"_s, u"7.1.0"_s});
    QCOMPARE(current.exitCode, 0);
    QCOMPARE(current.out, "null\n");

    // The body is readable and its version is newer, yet a 500 answer must yield no offer.
    m_backend->setRoute("/feed.json", 500, R"({"version":"9"})");
    QCOMPARE(check({u"feed"_s, url}).out, "null\n");
    // One request for each of the three runs, including the failed one.
    QCOMPARE(m_backend->requests().size(), 3);
}

void TestKelvraCheck::comparesTwoVersions()
{
    // Parts are compared as numbers: 10 is above 9, although as text "1.10" sorts before "1.9".
    QCOMPARE(check({u"newer"_s, u"1.10"_s, u"1.9"_s}).out, "true\n");
    // A missing part counts as 0, so these are equal and neither is newer.
    QCOMPARE(check({u"newer"_s, u"1.2"_s, u"1.2.0"_s}).out, "false\n");
    QCOMPARE(check({u"newer"_s, u"1.2"_s}).exitCode, 2);
}

void TestKelvraCheck::rejectsUnknownCommands()
{
    const Run run = check({u"frobnicate"_s});
    // Wrong usage has its own code, distinct from the 1 of a failed check, and the message repeats
    // the unknown word.
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.err.contains("frobnicate"));
}

QTEST_GUILESS_MAIN(TestKelvraCheck)
#include "test_kelvra_check.moc"
