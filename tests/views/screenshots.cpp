// Writes a picture of every screen, with online data, with offline data, with an update on
// offer and mirrored for a right-to-left language, into KELVRA_SCREENSHOT_DIR for a person to look
// at, named after the theme (KELVRA_THEME). Run under a real X server (Xvfb); nothing is compared.

#include "window_fixture.h"

#include "test_support.h"

#include <QDir>
#include <QImage>
#include <QQmlExtensionPlugin>
#include <QScopeGuard>

Q_IMPORT_QML_PLUGIN(KelvraPlugin)

using namespace kelvra;
using namespace Qt::StringLiterals;

class Screenshots : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void everyScreen_data();
    void everyScreen();

private:
    TestHome m_home;
    QDir m_dir;
};

void Screenshots::initTestCase()
{
    const QString dir = qEnvironmentVariable("KELVRA_SCREENSHOT_DIR");
    QVERIFY2(!dir.isEmpty(), "KELVRA_SCREENSHOT_DIR names no folder");
    QVERIFY(QDir().mkpath(dir));
    m_dir = QDir(dir);
}

void Screenshots::everyScreen_data()
{
    QTest::addColumn<bool>("online");
    QTest::addColumn<QByteArray>("feed");
    QTest::addColumn<Qt::LayoutDirection>("direction");
    QTest::newRow("online") << true << QByteArray() << Qt::LeftToRight;
    QTest::newRow("offline") << false << QByteArray() << Qt::LeftToRight;
    QTest::newRow("update") << true
                            << QByteArray(R"({"version":"1.4.0","notes":"Faster reconnects after )"
                                          R"(sleep.\nFixes the tray icon on Wayland.",)"
                                          R"("download_url":"https://kelvra.net/download"})")
                            << Qt::LeftToRight;
    QTest::newRow("rtl") << true << QByteArray() << Qt::RightToLeft;
}

void Screenshots::everyScreen()
{
    QFETCH(bool, online);
    QFETCH(QByteArray, feed);
    QFETCH(Qt::LayoutDirection, direction);

    QGuiApplication::setLayoutDirection(direction);
    const auto restore = qScopeGuard([] { QGuiApplication::setLayoutDirection(Qt::LeftToRight); });
    WindowFixture fixture;
    if (!online)
        fixture.viewModel.settings()->setBaseURL(fixture.backend.baseUrl().toString() + u"/gone"_s);
    if (!feed.isEmpty())
        fixture.backend.setRoute(WindowFixture::feedPath, 200, feed);
    // The connection screen with a profile: connected while online; after a failed connect
    // while offline.
    fixture.vpn.setConfig(VPNConfig{u"vpn.kelvra.net"_s, QString(), u"alex"_s});
    if (online) {
        fixture.vpnService.currentState = TunnelState::connected;
    } else {
        fixture.vpnService.currentState = TunnelState::disconnected;
        // NetworkManager's reason for a refused login.
        Q_EMIT fixture.vpnService.failed(ScriptedTunnelService::reason(10));
    }
    QQuickWindow* window = fixture.open();
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(fixture.viewModel.isOffline(), !online);

    const struct
    {
        const char* name;
        const char* page;
        int section;
    } screens[] = {{"dashboard", "dashboard", 0}, {"status", "section", 0},
                   {"locations", "section", 1},   {"devices", "section", 2},
                   {"activity", "section", 3},    {"connection", "connection", 0},
                   {"settings", "settings", 0}};
    for (const auto& screen : screens) {
        if (!feed.isEmpty() && qstrcmp(screen.name, "dashboard") != 0 &&
            qstrcmp(screen.name, "settings") != 0)
            continue; // the update shows on the dashboard and the settings screen only
        WindowFixture::show(window, QString::fromLatin1(screen.page), screen.section);
        QTest::qWait(100); // let the scene graph draw the new screen
        const QImage image = window->grabWindow();
        QVERIFY(!image.isNull());
        const QString file = m_dir.filePath(qEnvironmentVariable("KELVRA_THEME", u"light"_s) +
                                            u"-"_s + QString::fromLatin1(QTest::currentDataTag()) +
                                            u"-"_s + QString::fromLatin1(screen.name) + u".png"_s);
        QVERIFY2(image.save(file), qPrintable(file));
    }
}

QTEST_MAIN(Screenshots)
#include "screenshots.moc"
