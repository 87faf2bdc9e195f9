// Contrast of what the screens draw, measured on rendered pixels under a real X server: for
// each named item, its background is the colour most of its pixels have and its foreground
// the pixel that stands out most from that; a focus ring is compared with the window just
// outside it. Run once per theme (KELVRA_THEME names it); every measurement is printed as a
// table row, and each must meet WCAG 2.1 AA: 4.5:1 for text, 3:1 for icons and focus rings.

#include "theme_values.h"
#include "window_fixture.h"

#include "test_support.h"

#include <QHash>
#include <QImage>
#include <QPalette>
#include <QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(KelvraPlugin)

using namespace kelvra;
using namespace Qt::StringLiterals;

namespace {

enum class Kind { Text, Icon, Focus };

struct Measured
{
    QColor foreground;
    QColor background;
    qreal ratio = 0;
};

QRect sceneRect(QQuickItem* item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
}

Measured measure(const QImage& image, QQuickItem* item, Kind kind)
{
    const QRect rect = sceneRect(item).intersected(image.rect());
    if (kind == Kind::Focus) {
        // The ring's left edge against the window two pixels further left.
        const int y = rect.center().y();
        const QColor outside = image.pixelColor(std::max(0, rect.left() - 2), y);
        Measured best{outside, outside, 1};
        for (int x = rect.left() - 1; x <= rect.left() + 2; ++x) {
            const QColor ring = image.pixelColor(x, y);
            if (ThemeValues::contrast(ring, outside) > best.ratio)
                best = {ring, outside, ThemeValues::contrast(ring, outside)};
        }
        return best;
    }
    QHash<QRgb, int> counts;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x)
            ++counts[image.pixel(x, y)];
    }
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    Measured best{QColor(background), QColor(background), 1};
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const qreal ratio = ThemeValues::contrast(QColor(it.key()), QColor(background));
        if (ratio > best.ratio)
            best = {QColor(it.key()), QColor(background), ratio};
    }
    return best;
}

const QByteArray feed = R"({"version":"9.0","notes":"Faster reconnects.",)"
                        R"("download_url":"https://example.net/get"})";

} // namespace

class Contrast : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void namedItems_data();
    void namedItems();
    void disabledFilledButtonsLookDisabled();

private:
    QQuickItem* prepare(const QString& page, int section, const QString& focus);

    TestHome m_home;
    std::unique_ptr<WindowFixture> m_fixture;
    QQuickWindow* m_window = nullptr;
    QString m_theme;
};

void Contrast::initTestCase()
{
    m_theme = qEnvironmentVariable("KELVRA_THEME", u"light"_s);
    m_fixture = std::make_unique<WindowFixture>();
    m_fixture->viewModel.settings()->setBaseURL(m_fixture->backend.baseUrl().toString() +
                                                u"/gone"_s);
    m_fixture->backend.setRoute(WindowFixture::feedPath, 200, feed);
    m_fixture->vpn.setConfig(VPNConfig{u"vpn.example.net"_s, QString(), u"alex"_s});
    Q_EMIT m_fixture->vpnService.failed(
        ScriptedTunnelService::saying(u"The VPN server refused the login."_s));
    m_window = m_fixture->open();
    QVERIFY(m_window);
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // The window's background is the theme's: dark in the dark theme.
    const bool dark = QGuiApplication::palette().color(QPalette::Window).lightnessF() < 0.5;
    QCOMPARE(dark, m_theme == u"dark"_s);
    qInfo("| theme | screen | item | kind | foreground | background | ratio | needed |");
}

QQuickItem* Contrast::prepare(const QString& page, int section, const QString& focus)
{
    QQuickItem* screen = WindowFixture::show(m_window, page, section);
    if (!focus.isEmpty()) {
        QQuickItem* target = focus == u"sidebar"_s
                                 ? findItems(m_window->contentItem(), u"sidebarRow"_s).at(0)
                                 : findItem(screen, focus);
        if (target->objectName() == u"baseURLField"_s)
            target = findItem(target, u"field"_s);
        target->forceActiveFocus(Qt::TabFocusReason);
    }
    QTest::qWait(150);
    return screen;
}

void Contrast::namedItems_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("section");
    QTest::addColumn<QString>("item"); // an objectName, "parent/child" for one inside another
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("focus"); // what has the keyboard focus first

    const auto row = [](const char* name, const char* page, int section, const char* item,
                        Kind kind, const char* focus = "") {
        QTest::newRow(name) << QString::fromLatin1(page) << section << QString::fromLatin1(item)
                            << int(kind) << QString::fromLatin1(focus);
    };
    row("title", "dashboard", 0, "screenTitle", Kind::Text);
    row("headline", "dashboard", 0, "screenSubtitle", Kind::Text);
    row("refresh icon", "dashboard", 0, "refreshButton", Kind::Icon);
    row("update title", "dashboard", 0, "updateTitle", Kind::Text);
    row("update notes", "dashboard", 0, "updateNotes", Kind::Text);
    row("update icon", "dashboard", 0, "updateIcon", Kind::Icon);
    row("Download on the tint", "dashboard", 0, "updateBanner/downloadButton", Kind::Text);
    row("offline notice", "dashboard", 0, "offlineText", Kind::Text);
    row("offline icon", "dashboard", 0, "offlineIcon", Kind::Icon);
    row("tile label", "dashboard", 0, "metricLabel", Kind::Text);
    row("tile value", "dashboard", 0, "metricValue", Kind::Text);
    row("section icon", "dashboard", 0, "sectionIcon", Kind::Icon);
    row("row subtitle", "dashboard", 0, "feedSubtitle", Kind::Text);
    row("badge", "section", 1, "feedBadge", Kind::Text);
    row("row meta", "section", 1, "feedMeta", Kind::Text);
    row("focused list row", "section", 1, "feedList/focusRing", Kind::Focus, "feedList");
    row("menu icon", "connection", 0, "menuButton", Kind::Icon);
    row("picked sidebar row", "connection", 0, "sidebarRow", Kind::Text);
    row("focused sidebar row", "connection", 0, "sidebarRow/focusRing", Kind::Focus, "sidebar");
    row("Connect", "connection", 0, "connectButton", Kind::Text);
    row("focused Connect", "connection", 0, "connectButton/focusRing", Kind::Focus,
        "connectButton");
    row("last error", "connection", 0, "lastErrorText", Kind::Text);
    row("footnote", "connection", 0, "footnote", Kind::Text);
    row("section header", "settings", 0, "sectionHeader", Kind::Text);
    row("row value", "settings", 0, "rowValue", Kind::Text);
    row("focused field", "settings", 0, "baseURLField/field", Kind::Focus, "baseURLField");
}

void Contrast::namedItems()
{
    QFETCH(QString, page);
    QFETCH(int, section);
    QFETCH(QString, item);
    QFETCH(int, kind);
    QFETCH(QString, focus);

    QQuickItem* screen = prepare(page, section, focus);
    QQuickItem* found = nullptr;
    const QStringList path = item.split(u'/');
    const bool inSidebar = path.first() == u"sidebarRow"_s || path.first() == u"menuButton"_s;
    QQuickItem* scope = inSidebar ? m_window->contentItem() : screen;
    if (path.first() == u"sidebarRow"_s && kind == int(Kind::Text)) {
        // The row of the screen shown: the picked one.
        for (QQuickItem* row : findItems(scope, path.first()))
            if (row->property("highlighted").toBool())
                found = row;
    } else {
        found = findItem(scope, path.first());
        for (qsizetype i = 1; found && i < path.size(); ++i) {
            QList<QQuickItem*> inside = visibleItems(findItems(found, path[i]));
            found = inside.isEmpty() ? nullptr : inside.first();
        }
    }
    QVERIFY2(found && found->isVisible(), qPrintable(item));

    const QImage image = m_window->grabWindow();
    const Measured measured = measure(image, found, Kind(kind));
    const qreal needed = kind == int(Kind::Text) ? 4.5 : 3.0;
    const char* kinds[] = {"text", "icon", "focus"};
    qInfo("| %s | %s | %s | %s | %s | %s | %.2f:1 | %.1f:1 |", qPrintable(m_theme),
          qPrintable(page), QTest::currentDataTag(), kinds[kind],
          qPrintable(measured.foreground.name()), qPrintable(measured.background.name()),
          measured.ratio, needed);
    QVERIFY2(measured.ratio >= needed, qPrintable(QString::number(measured.ratio)));
}

// A disabled Connect is drawn like any disabled button, not in the tint; an enabled one and
// Disconnect are drawn in their fills.
void Contrast::disabledFilledButtonsLookDisabled()
{
    QQuickItem* screen = prepare(u"connection"_s, 0, QString());
    QQuickItem* button = findItem(screen, u"connectButton"_s);
    const auto fill = [&] {
        const QImage image = m_window->grabWindow();
        return measure(image, button, Kind::Text).background;
    };
    const QColor enabled = fill();
    QCOMPARE(enabled.name(), ThemeValues().accent().name());

    m_fixture->vpnService.moveTo(TunnelState::disconnecting);
    QTest::qWait(100);
    const QColor busy = fill();
    // Grey, where the enabled button is in the tint.
    QVERIFY2(busy.hsvSaturationF() < 0.15 && enabled.hsvSaturationF() > 0.4,
             qPrintable(busy.name()));

    m_fixture->vpnService.moveTo(TunnelState::connected);
    QTest::qWait(100);
    button = findItem(screen, u"disconnectButton"_s);
    QCOMPARE(fill().name(), ThemeValues().destructive().name());
    const Measured disconnect = measure(m_window->grabWindow(), button, Kind::Text);
    qInfo("| %s | connection | Disconnect | text | %s | %s | %.2f:1 | 4.5:1 |", qPrintable(m_theme),
          qPrintable(disconnect.foreground.name()), qPrintable(disconnect.background.name()),
          disconnect.ratio);
    QVERIFY(disconnect.ratio >= 4.5);

    m_fixture->vpn.setConfig(VPNConfig{});
    QTest::qWait(100);
    QVERIFY(fill().hsvSaturationF() < 0.15);
    m_fixture->vpnService.moveTo(TunnelState::disconnected);
}

QTEST_MAIN(Contrast)
#include "contrast.moc"
