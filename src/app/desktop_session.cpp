#include "desktop_session.h"

#include "app_logging.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QQmlEngine>
#include <QTimer>

#include <QCoroTask>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace kelvra {

DesktopSession::DesktopSession(const QDBusConnection& bus, QObject* parent)
    : QObject(parent)
    , m_bus(bus)
    , m_service(QString::fromLatin1(applicationId), bus)
{
    connect(&m_service, &ApplicationService::activated, this,
            [this](const QVariantMap& platformData) {
                present(platformData.value(u"activation-token"_s).toString());
            });
}

DesktopSession::~DesktopSession() = default;

QString DesktopSession::iconName()
{
    const QString own = QString::fromLatin1(applicationId);
    return QIcon::hasThemeIcon(own) ? own : u"network-vpn-symbolic"_s;
}

std::optional<int> DesktopSession::claim(bool hidden)
{
    // Twice at most: the running process may quit between being found and being asked.
    for (int round = 0; round < 2; ++round) {
        switch (m_service.claim()) {
        case ApplicationService::Claim::owned:
        case ApplicationService::Claim::noBus:
            return std::nullopt;
        case ApplicationService::Claim::taken:
            // Started at login while the app already runs: nothing to do.
            if (hidden) {
                qCInfo(lcApp, "already running: this hidden start ends");
                return 0;
            }
            if (m_service.activateOwner(ApplicationService::launchPlatformData()))
                return 0;
            break;
        }
    }
    qCWarning(lcApp, "already running, but the running instance did not answer: exit code 1");
    std::fputs(qPrintable(tr("kelvra-vpn: Kelvra VPN is already running but did not answer.\n")),
               stderr);
    return 1;
}

bool DesktopSession::start(QQmlEngine* engine, WindowGroup* windows, VPNController* vpn,
                           AppViewModel* viewModel, bool hidden)
{
    m_windows = windows;
    m_vpn = vpn;
    // Closing the last window is decided here, by whether a tray shows the icon.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    connect(windows, &WindowGroup::windowsChanged, this, &DesktopSession::windowsChanged);
    // Qt.quit() in the screens. Queued: the window that asked goes away.
    QObject::disconnect(engine, &QQmlEngine::quit, nullptr, nullptr);
    connect(engine, &QQmlEngine::quit, this, &DesktopSession::quit, Qt::QueuedConnection);

    m_notifications = std::make_unique<DesktopNotifications>(
        tr("Kelvra VPN"), iconName(), QString::fromLatin1(applicationId), m_bus);
    connect(m_notifications.get(), &DesktopNotifications::clicked, this,
            [this](const QString& topic) {
                present({}, topic == SessionNotices::vpnTopic ? u"connection"_s : QString());
            });
    m_notices = std::make_unique<SessionNotices>(vpn, viewModel, m_notifications.get());
    m_failures = std::make_unique<FailureRecord>(vpn);

    m_tray = std::make_unique<TrayIcon>(vpn, m_bus);
    connect(m_tray.get(), &TrayIcon::openRequested, this,
            [this](const QString& token) { present(token); });
    connect(m_tray.get(), &TrayIcon::quitRequested, this, &DesktopSession::quit);
    connect(m_tray.get(), &TrayIcon::shownChanged, this, &DesktopSession::trayShownChanged);
    m_tray->show();

    // Started at login to serve the VPN in the background: it reaches NetworkManager at once.
    if (hidden)
        loadVPNStatus();
    return hidden || windows->openWindow();
}

void DesktopSession::loadVPNStatus()
{
    if (m_loadedStatus || !m_vpn)
        return;
    m_loadedStatus = true;
    m_vpn->loadPreferences();
}

void DesktopSession::present(const QString& token, const QString& page)
{
    if (m_windows && !m_quitting)
        m_windows->present(token, page);
}

void DesktopSession::trayShownChanged()
{
    // The icon shows the VPN's state from the start, not only once the connection screen
    // has been opened.
    if (m_tray->isShown())
        loadVPNStatus();
}

void DesktopSession::windowsChanged()
{
    if (m_quitting || !m_windows || !m_windows->windows().isEmpty())
        return;
    if (m_tray && m_tray->isShown()) {
        qCInfo(lcApp, "the last window closed: running on in the tray");
        m_notices->keepsRunningInTray();
    } else {
        qCInfo(lcApp, "the last window closed and no tray shows the icon: quitting");
        quit();
    }
}

void DesktopSession::quit()
{
    if (m_quitting)
        return;
    qCInfo(lcApp, "quitting");
    m_quitting = true;
    if (m_windows)
        m_windows->closeAll();
    if (m_notices)
        m_notices->quitting();
    const auto finish = [this] {
        if (!std::exchange(m_finished, true))
            Q_EMIT finished();
    };
    if (!m_notifications || !m_notifications->isSending()) {
        finish();
        return;
    }
    // The last notice goes out before the process ends, unless the server is slow.
    connect(m_notifications.get(), &DesktopNotifications::sent, this, finish);
    QTimer::singleShot(quitNoticeWaitMs, this, finish);
}

} // namespace kelvra
