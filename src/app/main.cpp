#include "accessible_controls.h"
#include "app_logging.h"
#include "app_translator.h"
#include "app_view_model.h"
#include "application_id.h"
#include "command_line.h"
#include "desktop_session.h"
#include "glib_event_loop.h"
#include "icon_catalog.h"
#include "key_activation.h"
#include "log_ring.h"
#include "termination_signals.h"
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

    // The command line is answered before Qt looks for a display: --help, --version and a
    // mistake work over SSH or in a script.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const kelvra::CommandLine commandLine = kelvra::CommandLine::parse(arguments);
    if (commandLine.action != kelvra::CommandLine::Action::run)
        return finish(commandLine);

    // The newest lines of the log, for the diagnosis report; kept until the very end.
    kelvra::LogRing logRing;
    logRing.install();

    QGuiApplication app(argc, argv);
    if (!kelvra::GLibEventLoop::check("kelvra-vpn"))
        return 1;
    qCInfo(kelvra::lcApp, "kelvra-vpn %s started%s", KELVRA_VERSION,
           commandLine.hidden ? " hidden, in the tray" : "");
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
    // Asked to end by the session or a terminal: quit as Quit does, so that the secret agent
    // leaves NetworkManager, the tray icon goes and the last notice is sent.
    kelvra::TerminationSignals termination;
    QObject::connect(&termination, &kelvra::TerminationSignals::received, &session,
                     &kelvra::DesktopSession::quit);

    const int exitCode = app.exec();
    qCInfo(kelvra::lcApp, "ended with exit code %d", exitCode);
    return exitCode;
}
