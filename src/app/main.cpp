#include "accessible_controls.h"
#include "backend/app_view_model.h"
#include "icon_catalog.h"
#include "key_activation.h"
#include "platform/app_translator.h"
#include "platform/glib_event_loop.h"
#include "vpn/vpn_controller.h"
#include "window_group.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlExtensionPlugin>
#include <QQuickStyle>

Q_IMPORT_QML_PLUGIN(Kelvra_CorePlugin)
Q_IMPORT_QML_PLUGIN(KelvraPlugin)

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    if (!kelvra::GLibEventLoop::check("kelvra-vpn"))
        return 1;
    QGuiApplication::setApplicationName(QStringLiteral("kelvra-vpn"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Kelvra VPN"));
    QGuiApplication::setOrganizationName(QStringLiteral("Kelvra"));
    QGuiApplication::setApplicationVersion(QStringLiteral(KELVRA_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("com.orvantis.KelvraVPN"));
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    kelvra::IconCatalog::useFallbackThemeIfNone();
    QGuiApplication::setWindowIcon(kelvra::IconCatalog::appIcon());
    kelvra::AppTranslator::install();
    kelvra::AccessibleControls::install();
    kelvra::KeyActivation::install();

    // The two objects that every window shares, created once and kept until the process
    // ends. The controller registers the app's NetworkManager secret agent.
    kelvra::AppViewModel viewModel;
    kelvra::VPNController vpn;

    // Declared after the shared objects, so that the windows go first.
    QQmlApplicationEngine engine;
    kelvra::WindowGroup windows(&engine,
                                {{QStringLiteral("viewModel"), QVariant::fromValue(&viewModel)},
                                 {QStringLiteral("vpn"), QVariant::fromValue(&vpn)}});
    // Each window's content starts its own first load.
    if (!windows.openWindow())
        return 1;

    return app.exec();
}
