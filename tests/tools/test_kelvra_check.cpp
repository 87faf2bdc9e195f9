#include "backend/app_settings.h"
#include "dev_backend.h"
#include "platform/settings_store.h"

#include "test_support.h"
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryFile>

#include <QCoroProcess>
#include <QCoroTask>

using namespace kelvra;
using namespace Qt::StringLiterals;

namespace {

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
    process.closeWriteChannel();
    QCoro::waitFor(qCoro(process).waitForFinished(std::chrono::seconds(30)));
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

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
    void rejectsUnknownCommands();

private:
    TestHome m_home;
    std::unique_ptr<DevBackend> m_backend;
};

void TestKelvraCheck::init()
{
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
    file.close();

    for (const QStringList& args : {QStringList{u"snapshot"_s}, QStringList{u"snapshot"_s, u"-"_s},
                                    QStringList{u"snapshot"_s, file.fileName()}}) {
        const Run run = check(args, doc);
        QCOMPARE(run.exitCode, 0);
        const QJsonObject snapshot = parsed(run.out);
        QCOMPARE(snapshot.keys(),
                 QStringList({u"headline"_s, u"items"_s, u"metrics"_s, u"ownerName"_s}));
        QCOMPARE(snapshot[u"ownerName"].toString(), u"Ada"_s);
        const QJsonObject metric = snapshot[u"metrics"][0].toObject();
        QCOMPARE(metric.keys(), QStringList({u"detail"_s, u"id"_s, u"label"_s, u"value"_s}));
        QVERIFY(metric[u"detail"].isNull());
        const QJsonObject item = snapshot[u"items"][0].toObject();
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
    QCOMPARE(run.err, R"("items[0].unread" must be true, false or null, but it is a number.)"
                      "\n");

    const Run missing = check({u"snapshot"_s, u"/nonexistent/snapshot.json"_s});
    QCOMPARE(missing.exitCode, 1);
    QVERIFY(missing.err.contains("/nonexistent/snapshot.json"));
}

void TestKelvraCheck::fetchesLikeTheApp_data()
{
    QTest::addColumn<QString>("baseURL"); // @: the test backend
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("err");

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
    const Run run = check({u"backend"_s, baseURL.replace(u"@"_s, m_backend->baseUrl().toString())});
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.err, err);
    if (exitCode == 0)
        QCOMPARE(parsed(run.out)[u"ownerName"].toString(), u"Dev Backend"_s);
    QCOMPARE(m_backend->requests().size(), baseURL.trimmed().isEmpty() ? 0 : 1);
}

void TestKelvraCheck::usesTheSavedBaseURL()
{
    AppSettings().setBaseURL(m_backend->baseUrl().toString());
    const Run run = check({u"backend"_s});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(m_backend->requests().size(), 1);
    QCOMPARE(m_backend->requests().first().accept, "application/json");
}

void TestKelvraCheck::rejectsUnknownCommands()
{
    const Run run = check({u"frobnicate"_s});
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.err.contains("frobnicate"));
}

QTEST_GUILESS_MAIN(TestKelvraCheck)
#include "test_kelvra_check.moc"
