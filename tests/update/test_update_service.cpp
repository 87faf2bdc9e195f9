#include "app_identity.h"
#include "dev_backend.h"
#include "update_service.h"

#include "hostile_server.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <QCoroTask>

using namespace kelvra;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr const char* feedPath = "/apps/vpn/appcast.json";

} // namespace

class TestUpdateService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void comparesVersions_data();
    void comparesVersions();
    void buildsTheUpdateFromTheFeed_data();
    void buildsTheUpdateFromTheFeed();
    void offersOnlyWebLinks_data();
    void offersOnlyWebLinks();
    void treatsAnUnreadableFeedAsNoUpdate_data();
    void treatsAnUnreadableFeedAsNoUpdate();
    void checksTheFeedOverHttp_data();
    void checksTheFeedOverHttp();
    void goesToTheNetworkEveryTime();
    void readsTheRunningVersionAnew();
    void givesUpOnHostileFeedsInTime_data();
    void givesUpOnHostileFeedsInTime();

private:
    std::unique_ptr<DevBackend> m_backend;
};

void TestUpdateService::init()
{
    QCoreApplication::setApplicationVersion(QString());
    m_backend = std::make_unique<DevBackend>();
    QVERIFY(m_backend->listen());
}

void TestUpdateService::comparesVersions_data()
{
    QTest::addColumn<QString>("candidate");
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("newer");

    const auto row = [](const char* candidate, const char* current, bool newer) {
        QTest::addRow("%s > %s", candidate, current)
            << QString::fromUtf8(candidate) << QString::fromUtf8(current) << newer;
    };
    row("1.10", "1.9", true); // numeric, not by text
    row("1.9", "1.10", false);
    row("1.2", "1.2.0", false);
    row("1.2.0", "1.2", false);
    row("1.2.0.1", "1.2", true);
    row("2", "1.9.9", true);
    row("v2.0", "1.0.0", false);  // v2 counts as 0
    row("2.0-beta", "1.9", true); // 0-beta counts as 0
    row("1.0.0-beta", "1.0.0", false);
    row("1..2", "1.1", true); // like 1.2
    row("1..2", "1.2", false);
    row(".5.", "4", true); // like 5
    row("", "0", false);
    row("", "", false);
    row("0.1", "", true);
    row("0.0", "", false);
    row("1.-1", "1.0", false); // minus one
    row("1.0", "1.-1", true);
    row("1.+2", "1.1", true);
    row("1.+-2", "1.0", false); // two signs: 0
    row("1.-", "1.0", false);
    row("1. 2", "1.1", false); // blanks: 0
    row("007", "6", true);
    row("1.99999999999999999999", "1.1", false); // overflows: 0
    row("9223372036854775807", "9223372036854775806", true);
    row("9223372036854775808", "1", false); // one past the largest: 0
    row("-9223372036854775808", "-9223372036854775807", false);
    row("-9223372036854775807", "-9223372036854775808", true);
    row("-9223372036854775809", "-1", true); // one below the smallest: 0
    row("１.0", "0.9", false);               // full-width digit is no ASCII digit
}

void TestUpdateService::comparesVersions()
{
    QFETCH(QString, candidate);
    QFETCH(QString, current);
    QFETCH(bool, newer);
    QCOMPARE(UpdateService::isNewer(candidate, current), newer);
}

void TestUpdateService::buildsTheUpdateFromTheFeed_data()
{
    QTest::addColumn<QByteArray>("feed");
    QTest::addColumn<QString>("version"); // empty: no update
    QTest::addColumn<QString>("notes");
    QTest::addColumn<QString>("download");
    QTest::addColumn<QString>("store");

    const QString search = UpdateService::storeSearchURL();
    QTest::newRow("version only") << QByteArray(R"({"version":"1.0.1"})") << u"1.0.1"_s << QString()
                                  << QString() << search;
    QTest::newRow("everything")
        << QByteArray(
               R"({"version":"1.4.0","notes":"Faster.","download_url":"https://dl.test/k.deb","app_store_url":"https://store.test/k","size":3})")
        << u"1.4.0"_s << u"Faster."_s << u"https://dl.test/k.deb"_s << u"https://store.test/k"_s;
    QTest::newRow("camel case keys")
        << QByteArray(
               R"({"version":"2","downloadUrl":"https://dl.test/k","appStoreUrl":"http://store.test/"})")
        << u"2"_s << QString() << u"https://dl.test/k"_s << u"http://store.test/"_s;
    QTest::newRow("downloadURL matches nothing")
        << QByteArray(R"({"version":"2","downloadURL":"https://dl.test/k"})") << u"2"_s << QString()
        << QString() << search;
    QTest::newRow("nulls") << QByteArray(R"({"version":"2","notes":null,"download_url":null})")
                           << u"2"_s << QString() << QString() << search;
    QTest::newRow("empty download link") << QByteArray(R"({"version":"2","download_url":""})")
                                         << u"2"_s << QString() << QString() << search;
    QTest::newRow("letters and blanks count as 0")
        << QByteArray(R"({"version":" v9.0 ","notes":"x"})") << QString() << QString() << QString()
        << QString(); // " v9" counts as 0, so not newer
    QTest::newRow("same version") << QByteArray(R"({"version":"1.0.0"})") << QString() << QString()
                                  << QString() << QString();
}

void TestUpdateService::buildsTheUpdateFromTheFeed()
{
    QFETCH(QByteArray, feed);
    QFETCH(QString, version);
    QFETCH(QString, notes);
    QFETCH(QString, download);
    QFETCH(QString, store);

    const JsonResult<std::optional<AppUpdate>> offered = UpdateService::offer(feed, u"1.0.0"_s);
    QVERIFY(offered);
    const std::optional<AppUpdate>& update = offered.value();
    QCOMPARE(update.has_value(), !version.isEmpty());
    if (!update)
        return;
    QCOMPARE(update->version, version);
    QCOMPARE(update->notes, notes);
    QCOMPARE(update->downloadURL.value_or(QUrl()).toString(QUrl::FullyEncoded), download);
    QCOMPARE(update->appStoreURL.value_or(QUrl()).toString(QUrl::FullyEncoded), store);
}

void TestUpdateService::offersOnlyWebLinks_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("offered");

    QTest::newRow("https") << u"https://dl.test/k.deb"_s << true;
    QTest::newRow("HTTP in capitals") << u"HTTP://dl.test/k.deb"_s << true;
    QTest::newRow("file") << u"file:///etc/passwd"_s << false;
    QTest::newRow("smb") << u"smb://host/share/k.deb"_s << false;
    QTest::newRow("javascript") << u"javascript:alert(1)"_s << false;
    QTest::newRow("custom scheme") << u"kelvra-update://install"_s << false;
    QTest::newRow("relative") << u"downloads/k.deb"_s << false;
    QTest::newRow("no host") << u"https:///k.deb"_s << false;
    QTest::newRow("not a URL") << u"https://dl test/k"_s << false;
    QTest::newRow("user before the host")
        << u"https://updates.example@evil.example/k.deb"_s << false;
    QTest::newRow("user and password") << u"https://user:secret@dl.test/k.deb"_s << false;
}

void TestUpdateService::offersOnlyWebLinks()
{
    QFETCH(QString, link);
    QFETCH(bool, offered);

    for (const char* key : {"download_url", "app_store_url"}) {
        const QByteArray feed =
            R"({"version":"9",")" + QByteArray(key) + R"(":")" + link.toUtf8() + R"("})";
        const JsonResult<std::optional<AppUpdate>> read = UpdateService::offer(feed, u"1"_s);
        QVERIFY(read && read.value());
        const AppUpdate& update = *read.value();
        const std::optional<QUrl>& url =
            QByteArray(key) == "download_url" ? update.downloadURL : update.appStoreURL;
        QCOMPARE(url.has_value(), offered);
    }
}

void TestUpdateService::treatsAnUnreadableFeedAsNoUpdate_data()
{
    QTest::addColumn<QByteArray>("feed");
    QTest::addColumn<QString>("message");

    QTest::newRow("version a number") << QByteArray(R"({"version":2})")
                                      << uR"("version" must be a string, but it is a number.)"_s;
    QTest::newRow("notes a number")
        << QByteArray(R"({"version":"2","notes":5})")
        << uR"("notes" must be a string or null, but it is a number.)"_s;
    QTest::newRow("version null") << QByteArray(R"({"version":null})")
                                  << uR"("version" must be a string, but it is null.)"_s;
    QTest::newRow("no version") << QByteArray(R"({"notes":"x"})")
                                << uR"(The required key "version" is missing.)"_s;
    QTest::newRow("not an object")
        << QByteArray(R"(["2"])")
        << u"The document must be an object at the top level, but it is an array."_s;
}

void TestUpdateService::treatsAnUnreadableFeedAsNoUpdate()
{
    QFETCH(QByteArray, feed);
    QFETCH(QString, message);

    const JsonResult<std::optional<AppUpdate>> read = UpdateService::offer(feed, u"1"_s);
    QVERIFY(!read);
    QCOMPARE(read.error().message, message);

    m_backend->setRoute(feedPath, 200, feed);
    const QUrl url = m_backend->baseUrl().resolved(QUrl(QString::fromLatin1(feedPath)));
    QCOMPARE(QCoro::waitFor(UpdateService::check(url, u"1"_s)).has_value(), false);
}

void TestUpdateService::checksTheFeedOverHttp_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("offered");

    QTest::newRow("200") << 200 << true;
    QTest::newRow("299") << 299 << true;
    QTest::newRow("304") << 304 << false;
    QTest::newRow("404") << 404 << false;
    QTest::newRow("500") << 500 << false;
}

void TestUpdateService::checksTheFeedOverHttp()
{
    QFETCH(int, status);
    QFETCH(bool, offered);

    m_backend->setRoute(feedPath, status, R"({"version":"1.0.1","notes":"Fixes."})");
    const QUrl url = m_backend->baseUrl().resolved(QUrl(QString::fromLatin1(feedPath)));
    // No version stamped into this process: the running version is 1.0.0.
    const std::optional<AppUpdate> update = QCoro::waitFor(UpdateService::check(url));
    QCOMPARE(update.has_value(), offered);
    if (update)
        QCOMPARE(update->notes, u"Fixes."_s);

    QCOMPARE(m_backend->requests().size(), 1);
    const DevBackend::Request request = m_backend->requests().first();
    QCOMPARE(request.method, "GET");
    QCOMPARE(request.path, feedPath);
    QVERIFY(request.accept.isEmpty()); // no header of our own
}

void TestUpdateService::goesToTheNetworkEveryTime()
{
    m_backend->setRoute(feedPath, 200, R"({"version":"3.0"})");
    const QUrl url = m_backend->baseUrl().resolved(QUrl(QString::fromLatin1(feedPath)));
    QVERIFY(QCoro::waitFor(UpdateService::check(url)));
    QVERIFY(QCoro::waitFor(UpdateService::check(url)));
    QCOMPARE(m_backend->requests().size(), 2);

    const QUrl nowhere = m_backend->baseUrl();
    m_backend.reset();
    QVERIFY(!QCoro::waitFor(UpdateService::check(nowhere)));
}

void TestUpdateService::readsTheRunningVersionAnew()
{
    QCOMPARE(AppIdentity::currentVersion(), u"1.0.0"_s);
    QCoreApplication::setApplicationVersion(u"2.5"_s);
    QCOMPARE(AppIdentity::currentVersion(), u"2.5"_s);

    m_backend->setRoute(feedPath, 200, R"({"version":"2.4"})");
    const QUrl url = m_backend->baseUrl().resolved(QUrl(QString::fromLatin1(feedPath)));
    QVERIFY(!QCoro::waitFor(UpdateService::check(url)));
    QCoreApplication::setApplicationVersion(u"2.3.9"_s);
    QVERIFY(QCoro::waitFor(UpdateService::check(url)));
}

void TestUpdateService::givesUpOnHostileFeedsInTime_data()
{
    using Script = HostileServer::Script;
    QTest::addColumn<Script>("script");
    QTest::addColumn<int>("deadlineMs"); // the idle time-out is 300 ms
    QTest::addColumn<bool>("offered");
    QTest::addColumn<int>("withinMs");

    // Every feed offers 9.0 but for the way it is served.
    const QByteArray feed = R"({"version":"9.0","notes":"Fixes."})";
    const qint64 limit = UpdateService::limits.maxBodyBytes;
    const int longDeadline = 60000;
    QTest::newRow("slow but steady") << Script::dripping(feed, 10ms) << 2000 << true << 1900;
    QTest::newRow("drip past the deadline")
        << Script::dripping(feed, 100ms) << 1000 << false << 1900;
    QTest::newRow("endless chunked body") << Script::endless(feed) << longDeadline << false << 5000;
    QTest::newRow("announced length over 1 MB")
        << Script::announcing(limit + 1, "{", true) << longDeadline << false << 250;
    QTest::newRow("no length, body over 1 MB")
        << Script::unannounced(feed + QByteArray(limit, ' ')) << longDeadline << false << 5000;
    QTest::newRow("1 MB exactly") << Script::ok(feed + QByteArray(limit - feed.size(), ' '))
                                  << longDeadline << true << 5000;
    QTest::newRow("gzip of junk") << Script::ok("no gzip", "Content-Encoding: gzip\r\n")
                                  << longDeadline << false << 1000;
    QTest::newRow("103, then 200")
        << Script::informationalFirst(103, feed) << longDeadline << false << 1000;
    QTest::newRow("redirect to file:")
        << Script::redirect("file:///etc/passwd") << longDeadline << false << 1000;
}

void TestUpdateService::givesUpOnHostileFeedsInTime()
{
    QFETCH(HostileServer::Script, script);
    QFETCH(int, deadlineMs);
    QFETCH(bool, offered);
    QFETCH(int, withinMs);

    HostileServer server;
    QVERIFY(server.listen());
    server.setScript(script);
    HttpLimits limits = UpdateService::limits;
    limits.idleTimeout = 300ms;
    limits.deadline = std::chrono::milliseconds{deadlineMs};
    QElapsedTimer clock;
    clock.start();
    const std::optional<AppUpdate> update = QCoro::waitFor(
        UpdateService::check(server.url(QString::fromLatin1(feedPath)), u"1.0"_s, limits));
    QCOMPARE(update.has_value(), offered);
    QVERIFY2(clock.elapsed() < withinMs, qPrintable(u"took %1 ms"_s.arg(clock.elapsed())));
}

QTEST_GUILESS_MAIN(TestUpdateService)
#include "test_update_service.moc"
