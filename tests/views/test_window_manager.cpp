// The main window under a real window manager (openbox, started here in the test's X server):
// the title the window manager shows, and the focus frame that Tab moves, as drawn.

#include "window_fixture.h"

#include "test_support.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(KelvraPlugin)

using namespace kelvra;
using namespace Qt::StringLiterals;

namespace {

QString run(const QString& program, const QStringList& arguments, bool* ok = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    const bool ran = process.waitForFinished(10000) &&
                     process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (ok)
        *ok = ran;
    return ran ? QString::fromUtf8(process.readAllStandardOutput()).trimmed() : QString();
}

// What xprop says of a property of a window, without its name: `"text"` for a string.
QString windowProperty(const QWindow* window, const char* name)
{
    const QString said =
        run(u"xprop"_s, {u"-id"_s, QString::number(window->winId()), QString::fromLatin1(name)});
    return said.section(u" = "_s, 1);
}

// How many pixels of the frame's top edge are drawn in its colour.
int framePixels(const QImage& image, const QQuickItem* frame)
{
    const QRect area =
        frame->mapRectToScene(QRectF(0, 0, frame->width(), frame->height())).toAlignedRect();
    const auto* border = frame->property("border").value<QObject*>();
    const QColor wanted = border ? border->property("color").value<QColor>() : QColor();
    int count = 0;
    for (int x = area.left() + 6; x < area.right() - 6; ++x) {
        bool hit = false;
        for (int y = area.top(); y <= area.top() + 2; ++y) {
            const QColor pixel = image.pixelColor(x, y);
            hit = hit || (std::abs(pixel.red() - wanted.red()) < 40 &&
                          std::abs(pixel.green() - wanted.green()) < 40 &&
                          std::abs(pixel.blue() - wanted.blue()) < 40);
        }
        count += hit;
    }
    return count;
}

} // namespace

class TestWindowManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void theTitleNamesTheScreenAndTheApp();
    void tabMovesTheFocusFrame();

private:
    TestHome m_home;
    QProcess m_windowManager;
    std::unique_ptr<WindowFixture> m_fixture;
    QQuickWindow* m_window = nullptr;
};

void TestWindowManager::initTestCase()
{
    m_windowManager.start(u"openbox"_s, {u"--sm-disable"_s, u"--config-file"_s, u"/dev/null"_s});
    QVERIFY2(m_windowManager.waitForStarted(), "openbox is not installed");
    // A window manager says it runs through this property of the root window.
    QTRY_VERIFY_WITH_TIMEOUT(
        run(u"xprop"_s, {u"-root"_s, u"_NET_SUPPORTING_WM_CHECK"_s}).contains(u"window id"_s),
        10000);
    m_fixture = std::make_unique<WindowFixture>();
    m_window = m_fixture->open();
    QVERIFY(m_window);
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
}

void TestWindowManager::cleanupTestCase()
{
    m_fixture.reset();
    m_windowManager.terminate();
    m_windowManager.waitForFinished();
}

void TestWindowManager::theTitleNamesTheScreenAndTheApp()
{
    for (const auto& [page, title] :
         {std::pair{u"connection"_s, u"Connection"_s}, std::pair{u"settings"_s, u"Settings"_s}}) {
        WindowFixture::show(m_window, page);
        QTRY_COMPARE(windowProperty(m_window, "_NET_WM_NAME"),
                     u"\""_s + title + u" — Kelvra VPN\""_s);
    }
}

// Tab from one field to the next, as typed on the keyboard through the X server: the frame
// leaves the first field and is drawn around the next.
void TestWindowManager::tabMovesTheFocusFrame()
{
    QQuickItem* screen = WindowFixture::show(m_window, u"connection"_s);
    QVERIFY(screen);
    QQuickItem* server = findItem(findItem(screen, u"serverField"_s), u"field"_s);
    QQuickItem* remoteID = findItem(findItem(screen, u"remoteIDField"_s), u"field"_s);
    QVERIFY(server && remoteID);
    QQuickItem* serverFrame = findItem(server, u"focusRing"_s);
    QQuickItem* remoteIDFrame = findItem(remoteID, u"focusRing"_s);
    QVERIFY(serverFrame && remoteIDFrame);

    server->forceActiveFocus(Qt::TabFocusReason);
    QTest::qWait(200);
    QImage image = m_window->grabWindow();
    QVERIFY(framePixels(image, serverFrame) > serverFrame->width() / 2);
    QCOMPARE(framePixels(image, remoteIDFrame), 0);

    // To the window that openbox has given the focus, as a keyboard would.
    bool typed = false;
    run(u"xdotool"_s, {u"key"_s, u"Tab"_s}, &typed);
    QVERIFY(typed);
    QTRY_VERIFY(remoteID->hasActiveFocus());
    QTest::qWait(200);
    image = m_window->grabWindow();
    QVERIFY2(framePixels(image, remoteIDFrame) > remoteIDFrame->width() / 2,
             qPrintable(QString::number(framePixels(image, remoteIDFrame))));
    QCOMPARE(framePixels(image, serverFrame), 0);
    // For review, beside the other pictures.
    if (const QString dir = qEnvironmentVariable("KELVRA_SCREENSHOT_DIR"); !dir.isEmpty()) {
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(image.save(QDir(dir).filePath(u"focus-after-tab.png"_s)));
    }
}

QTEST_MAIN(TestWindowManager)
#include "test_window_manager.moc"
