#include "accessible_controls.h"
#include "app_translator.h"
#include "app_view_model.h"
#include "application_id.h"
#include "command_line.h"
#include "desktop_session.h"
#include "glib_event_loop.h"
#include "icon_catalog.h"
#include "key_activation.h"
#include "vpn_controller.h"
#include "window_group.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlExtensionPlugin>
#include <QQuickStyle>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(KelvraPlugin)

namespace {

// Prints what an informational option or a mistake on the command line asks for.
int finish(const kelvra::CommandLine& commandLine)
{
    std::FILE* out = commandLine.action == kelvra::CommandLine::Action::fail ? stderr : stdout;
    std::fputs(commandLine.text.toLocal8Bit().constData(), out);
    return commandLine.exitCode();
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication::setApplicationName(QStringLiteral("kelvra-vpn"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Kelvra VPN"));
    QGuiApplication::setOrganizationName(QStringLiteral("Kelvra"));
    QGuiApplication::setApplicationVersion(QStringLiteral(KELVRA_VERSION));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kelvra::applicationId));

    // --help and --version need no display: they are answered before Qt looks for one.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (const auto early = kelvra::CommandLine::parse(arguments, false);
        early.action != kelvra::CommandLine::Action::run)
        return finish(early);

    QGuiApplication app(argc, argv);
    if (!kelvra::GLibEventLoop::check("kelvra-vpn"))
        return 1;
    // What is left once Qt took its own options.
    const kelvra::CommandLine commandLine = kelvra::CommandLine::parse(app.arguments(), true);
    if (commandLine.action != kelvra::CommandLine::Action::run)
        return finish(commandLine);
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    kelvra::IconCatalog::useFallbackThemeIfNone();
    QGuiApplication::setWindowIcon(kelvra::IconCatalog::appIcon());
    kelvra::AppTranslator::install();
    kelvra::AccessibleControls::install();
    kelvra::KeyActivation::install();

    // One process per session: a second launch hands over to the first and ends here, before
    // it sets anything up (the first one's secret agent is the only one).
    kelvra::DesktopSession session;
    if (const std::optional<int> exitCode = session.claim(commandLine.hidden))
        return *exitCode;

    // The two objects that every window shares, created once and kept until the process
    // ends. The controller registers the app's NetworkManager secret agent.
    kelvra::AppViewModel viewModel;
    kelvra::VPNController vpn;

    // Declared after the shared objects, so that the windows go first.
    QQmlApplicationEngine engine;
    kelvra::WindowGroup windows(&engine,
                                {{QStringLiteral("viewModel"), QVariant::fromValue(&viewModel)},
                                 {QStringLiteral("vpn"), QVariant::fromValue(&vpn)}});
    // Each window's content starts its own first load; the tray takes over from here.
    if (!session.start(&engine, &windows, &vpn, &viewModel, commandLine.hidden))
        return 1;
    QObject::connect(&session, &kelvra::DesktopSession::finished, &app, &QCoreApplication::quit);

    return app.exec();
}
