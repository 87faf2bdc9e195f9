#pragma once

#include "app_view_model.h"
#include "autostart_entry.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQmlIntegration/qqmlintegration.h>
#include <QUrl>

namespace kelvra {

// What the settings screen shows and does, over the one view model: the rows of the update
// section, the backend's state, and the actions, each started as its own task.
class SettingsForm : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        kelvra::AppViewModel* viewModel READ viewModel WRITE setViewModel NOTIFY viewModelChanged)
    // The running version, read anew whenever the screen asks.
    Q_PROPERTY(QString currentVersion READ currentVersion NOTIFY updatesChanged)
    Q_PROPERTY(bool showsLatest READ showsLatest NOTIFY updatesChanged)
    Q_PROPERTY(QString latestVersion READ latestVersion NOTIFY updatesChanged)
    Q_PROPERTY(bool showsDownload READ showsDownload NOTIFY updatesChanged)
    Q_PROPERTY(QUrl downloadLink READ downloadLink NOTIFY updatesChanged)
    Q_PROPERTY(bool showsUpToDate READ showsUpToDate NOTIFY updatesChanged)
    Q_PROPERTY(bool showsCheckFailure READ showsCheckFailure NOTIFY updatesChanged)
    Q_PROPERTY(QString checkFailure READ checkFailure NOTIFY updatesChanged)
    Q_PROPERTY(bool showsDetail READ showsDetail NOTIFY statusChanged)
    Q_PROPERTY(QString detail READ detail NOTIFY statusChanged)
    // Why the base URL typed last could not be stored; empty when it was.
    Q_PROPERTY(QString baseURLError READ baseURLError NOTIFY baseURLErrorChanged)
    // Whether the desktop starts the app (in the tray) at login; read anew whenever asked.
    Q_PROPERTY(
        bool startsAtLogin READ startsAtLogin WRITE setStartsAtLogin NOTIFY startAtLoginChanged)
    // Why the last change of startsAtLogin failed; empty when it did not.
    Q_PROPERTY(QString startAtLoginError READ startAtLoginError NOTIFY startAtLoginChanged)

public:
    explicit SettingsForm(QObject* parent = nullptr);

    AppViewModel* viewModel() const { return m_viewModel; }
    void setViewModel(AppViewModel* viewModel);

    QString currentVersion() const;
    // An update is on offer.
    bool showsLatest() const;
    QString latestVersion() const;
    // ... and it names a page to fetch it from.
    bool showsDownload() const;
    QUrl downloadLink() const;
    // No update after a check that read the feed.
    bool showsUpToDate() const;
    // The last check could not read the feed: why.
    bool showsCheckFailure() const;
    QString checkFailure() const;
    // Offline, with the reason.
    bool showsDetail() const;
    QString detail() const;
    QString baseURLError() const;

    bool startsAtLogin() const;
    void setStartsAtLogin(bool starts);
    const QString& startAtLoginError() const { return m_startAtLoginError; }
    // What the app writes as its autostart entry.
    static AutostartEntry::Contents autostartContents();

    Q_INVOKABLE void checkForUpdates();
    // Reloads the snapshot from the address now in the settings.
    Q_INVOKABLE void reconnect();
    // Stores the built-in address, reloading nothing.
    Q_INVOKABLE void resetBaseURL();

Q_SIGNALS:
    void viewModelChanged();
    void updatesChanged();
    void statusChanged();
    void baseURLErrorChanged();
    void startAtLoginChanged();

private:
    QPointer<AppViewModel> m_viewModel;
    AutostartEntry m_autostart;
    QString m_startAtLoginError;
};

} // namespace kelvra
