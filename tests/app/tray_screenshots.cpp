// Pictures of the tray icon and its menu for review, in every state, as a small tray host of
// the test's own draws them from what it reads over the session bus: the icon's pictures and
// the menu's layout. Run under a real X server (Xvfb); writes KELVRA_SCREENSHOT_DIR/tray-*.png.

#include "tray_icon.h"

#include "desktop_peers.h"
#include "test_support.h"
#include "vpn/scripted_tunnel_service.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QtEndian>
#include <QTest>

#include <algorithm>

using namespace kelvra;
using namespace Qt::StringLiterals;

namespace {

QImage pictureOf(const StatusNotifierPixmap& pixmap)
{
    QImage image(pixmap.width, pixmap.height, QImage::Format_ARGB32);
    const auto* in = reinterpret_cast<const uchar*>(pixmap.pixels.constData());
    for (int y = 0; y < pixmap.height; ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < pixmap.width; ++x, in += 4)
            line[x] = qFromBigEndian<quint32>(in);
    }
    return image;
}

// The host draws a panel with the icon and, open below it, the item's menu.
QImage drawTray(const TrayHostView& host)
{
    const QPalette palette = QGuiApplication::palette();
    const QFont font = QGuiApplication::font();
    const QFontMetrics metrics(font);
    const QList<TrayHostView::MenuEntry> menu = host.menu();
    const int rowHeight = metrics.height() + 12;
    int menuWidth = 180;
    int menuHeight = 8;
    for (const TrayHostView::MenuEntry& entry : menu) {
        menuWidth = std::max(menuWidth, metrics.horizontalAdvance(entry.label) + 48);
        menuHeight += entry.separator ? 9 : rowHeight;
    }

    const int panel = 36;
    QImage image(menuWidth + 120, panel + menuHeight + 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(palette.color(QPalette::Window).darker(106));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font);

    // The panel, with the icon drawn from the item's 22-pixel picture.
    painter.fillRect(0, 0, image.width(), panel, QColor(0x24, 0x1f, 0x31));
    painter.setPen(Qt::white);
    painter.drawText(QRect(image.width() - 64, 0, 56, panel), Qt::AlignCenter, u"10:24"_s);
    const QList<StatusNotifierPixmap> pixmaps = host.iconPixmaps();
    const auto icon = std::find_if(pixmaps.begin(), pixmaps.end(),
                                   [](const StatusNotifierPixmap& p) { return p.width == 22; });
    const QPoint iconAt(image.width() - 96, (panel - 22) / 2);
    painter.fillRect(QRect(iconAt - QPoint(5, 5), QSize(32, 32)), QColor(255, 255, 255, 40));
    if (icon != pixmaps.end())
        painter.drawImage(iconAt, pictureOf(*icon));

    // The menu, opened under the icon.
    const QRect box(image.width() - 96 - menuWidth + 32, panel + 4, menuWidth, menuHeight);
    painter.fillRect(box.translated(2, 3), QColor(0, 0, 0, 40));
    painter.fillRect(box, palette.color(QPalette::Base));
    painter.setPen(palette.color(QPalette::Mid));
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    int y = box.top() + 4;
    for (const TrayHostView::MenuEntry& entry : menu) {
        if (entry.separator) {
            painter.setPen(palette.color(QPalette::Midlight));
            painter.drawLine(box.left() + 8, y + 4, box.right() - 8, y + 4);
            y += 9;
            continue;
        }
        // "__" is an underscore; a single "_" marks a mnemonic.
        QString label = entry.label;
        label.replace(u"__"_s, u"\x01"_s).remove(u'_').replace(u'\x01', u'_');
        painter.setPen(
            palette.color(entry.enabled ? QPalette::Active : QPalette::Disabled, QPalette::Text));
        painter.drawText(QRect(box.left() + 24, y, box.width() - 32, rowHeight),
                         Qt::AlignVCenter | Qt::AlignLeft, label);
        y += rowHeight;
    }
    return image;
}

} // namespace

class TrayScreenshots : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyState_data();
    void everyState();

private:
    TestHome m_home;
};

void TrayScreenshots::everyState_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("failure");
    QTest::newRow("disconnected") << int(TunnelState::disconnected) << QString();
    QTest::newRow("connecting") << int(TunnelState::connecting) << QString();
    QTest::newRow("connected") << int(TunnelState::connected) << QString();
    QTest::newRow("failed") << int(TunnelState::disconnected)
                            << u"The VPN server refused the login."_s;
}

void TrayScreenshots::everyState()
{
    QFETCH(int, status);
    QFETCH(QString, failure);
    const QString dir = qEnvironmentVariable("KELVRA_SCREENSHOT_DIR");
    QVERIFY2(!dir.isEmpty(), "KELVRA_SCREENSHOT_DIR names no folder");
    QVERIFY(QDir().mkpath(dir));

    StatusNotifierWatcher watcher;
    QVERIFY(watcher.start());
    ScriptedTunnelService service;
    VPNController vpn(service);
    vpn.setConfig(VPNConfig{u"vpn.kelvra.net"_s, QString(), u"alex"_s});
    TrayIcon tray(&vpn);
    QVERIFY(tray.show());
    QTRY_VERIFY(tray.isShown());
    service.moveTo(TunnelState(status));
    if (!failure.isEmpty())
        Q_EMIT service.failed(ScriptedTunnelService::saying(failure));

    const QImage image = drawTray(TrayHostView(watcher.items.first().service));
    const QString file =
        QDir(dir).filePath(u"tray-%1.png"_s.arg(QString::fromLatin1(QTest::currentDataTag())));
    QVERIFY2(image.save(file), qPrintable(file));
}

QTEST_MAIN(TrayScreenshots)
#include "tray_screenshots.moc"
