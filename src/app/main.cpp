#include "backend/app_view_model.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlExtensionPlugin>
#include <QQuickStyle>
#include <QUrl>

#include <QCoroTask>

Q_IMPORT_QML_PLUGIN(Kelvra_CorePlugin)
Q_IMPORT_QML_PLUGIN(KelvraPlugin)

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("kelvra-vpn"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Kelvra VPN"));
    QGuiApplication::setOrganizationName(QStringLiteral("Kelvra"));
    QGuiApplication::setApplicationVersion(QStringLiteral(KELVRA_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("kelvra-vpn"));
    QQuickStyle::setStyle(QStringLiteral("Fusion"));

    kelvra::AppViewModel viewModel;

    QQmlApplicationEngine engine;
    engine.setInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue(&viewModel)}});
    engine.load(QUrl(QStringLiteral("qrc:/Kelvra/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;

    // The first load starts as soon as the window is up; it finishes in the background.
    const QCoro::Task<> firstLoad = viewModel.load();

    return app.exec();
}
