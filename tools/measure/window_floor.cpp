// kelvra-window-floor: the least a Qt Quick Controls window can cost to show: the style the app
// uses, a window of the app's size and one label, nothing loaded. tools/measure-startup sets
// the app's first frame and memory against it.
//   kelvra-window-floor

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    QQmlApplicationEngine engine;
    engine.loadData(R"(
import QtQuick
import QtQuick.Controls
ApplicationWindow {
    width: 1000
    height: 680
    visible: true
    title: "Window floor"
    Label {
        anchors.centerIn: parent
        text: "A window with one label."
    }
}
)");
    if (engine.rootObjects().isEmpty())
        return 1;
    return QGuiApplication::exec();
}
