/*
 * Derives the rows of a settings screen from the view model on each read and passes the screen's
 * actions on to it. It keeps no copy of that state: setViewModel() ties the signals of the view
 * model and of its settings to three grouped signals, which make QML read the properties again.
 * Autostart stands apart: it works without a view model, and only its last error is stored here.
 */
#include "settings_form.h"

#include "app_identity.h"
#include "application_id.h"

#include <QCoreApplication>
#include <QDesktopServices>

#include <QCoroTask>

namespace kelvra {

SettingsForm::SettingsForm(QObject* parent)
    : QObject(parent)
    , m_autostart(QString::fromLatin1(applicationId))
{}

void SettingsForm::setViewModel(AppViewModel* viewModel)
{
    if (m_viewModel == viewModel)
        return;
    // The settings are an object of their own with their own connections, so both are cut;
    // otherwise the old view model would go on refreshing this form.
    if (m_viewModel) {
        m_viewModel->disconnect(this);
        m_viewModel->settings()->disconnect(this);
    }
    m_viewModel = viewModel;
    if (viewModel) {
        for (auto signal : {&AppViewModel::updateChanged, &AppViewModel::didCheckUpdatesChanged,
                            &AppViewModel::updateCheckErrorChanged})
            connect(viewModel, signal, this, &SettingsForm::updatesChanged);
        for (auto signal : {&AppViewModel::isOfflineChanged, &AppViewModel::errorMessageChanged})
            connect(viewModel, signal, this, &SettingsForm::statusChanged);
        for (auto signal : {&AppSettings::saveErrorChanged, &AppSettings::baseURLChanged})
            connect(viewModel->settings(), signal, this, &SettingsForm::baseURLErrorChanged);
    }
    // The values behind these groups come from the view model, so replacing it makes them all
    // stale, also when the new one is null.
    Q_EMIT viewModelChanged();
    Q_EMIT updatesChanged();
    Q_EMIT statusChanged();
    Q_EMIT baseURLErrorChanged();
}

QString SettingsForm::currentVersion() const
{
    return AppIdentity::currentVersion();
}

bool SettingsForm::showsLatest() const
{
    return m_viewModel && m_viewModel->update().has_value();
}

QString SettingsForm::latestVersion() const
{
    // update() may be read only once showsLatest() has checked both the view model and the value.
    return showsLatest() ? m_viewModel->update()->version : QString();
}

bool SettingsForm::showsDownload() const
{
    return !downloadLink().isEmpty();
}

QUrl SettingsForm::downloadLink() const
{
    return showsLatest() ? m_viewModel->update()->linkValue() : QUrl();
}

bool SettingsForm::showsUpToDate() const
{
    // Having no update is not enough: before the first check, or with a check error present, this
    // stays false.
    return m_viewModel && !showsLatest() && m_viewModel->didCheckUpdates() &&
           !m_viewModel->updateCheckError();
}

bool SettingsForm::showsCheckFailure() const
{
    return m_viewModel && m_viewModel->updateCheckError().has_value();
}

QString SettingsForm::checkFailure() const
{
    return showsCheckFailure() ? *m_viewModel->updateCheckError() : QString();
}

bool SettingsForm::showsDetail() const
{
    return m_viewModel && m_viewModel->isOffline() && m_viewModel->errorMessage().has_value();
}

QString SettingsForm::detail() const
{
    return showsDetail() ? *m_viewModel->errorMessage() : QString();
}

QString SettingsForm::baseURLError() const
{
    if (!m_viewModel)
        return {};
    // A failed save is told first and hides any complaint about the address itself.
    const QString reason = m_viewModel->settings()->saveError();
    if (!reason.isEmpty())
        return tr("The base URL could not be saved: %1.").arg(reason);
    // Said as soon as it is typed: a file: or ftp: address is refused when loading.
    const QString baseURL = m_viewModel->settings()->baseURL();
    const std::optional<APIClientError> unusable = AppViewModel::whyNotUsable(baseURL);
    // Other reasons for an unusable address are left unsaid here; only a non-web address gets its
    // text.
    if (unusable && unusable->kind() == APIClientError::Case::nonWebBaseURL)
        return unusable->errorDescription();
    return {};
}

bool SettingsForm::startsAtLogin() const
{
    return m_autostart.isEnabled();
}

void SettingsForm::setStartsAtLogin(bool starts)
{
    const std::optional<QString> failure =
        starts ? m_autostart.enable(autostartContents()) : m_autostart.disable();
    // Success brings no value, so the error of an earlier attempt is cleared.
    m_startAtLoginError = failure.value_or(QString());
    // Also when it failed: the switch goes back to what the file says.
    Q_EMIT startAtLoginChanged();
}

AutostartEntry::Contents SettingsForm::autostartContents()
{
    return {AppIdentity::appName(),
            tr("Keeps the VPN client ready in the tray"),
            QString::fromLatin1(applicationId),
            QStringLiteral("kelvra-vpn"),
            QCoreApplication::applicationFilePath(),
            QStringLiteral("--hidden")};
}

void SettingsForm::checkForUpdates()
{
    // The tasks run to their end on their own; presses may overlap, each publishing its own
    // result.
    if (m_viewModel)
        m_viewModel->checkForUpdates();
}

void SettingsForm::reconnect()
{
    if (m_viewModel)
        m_viewModel->load();
}

void SettingsForm::resetBaseURL()
{
    if (m_viewModel)
        m_viewModel->settings()->setBaseURL(QString::fromLatin1(AppSettings::defaultBaseURL));
}

} // namespace kelvra
