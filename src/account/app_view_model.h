#pragma once

#include "api_client.h"
#include "app_settings.h"
#include "app_snapshot.h"
#include "app_update.h"
#include "lifetime.h"
#include "shared_snapshot.h"
#include "snapshot_summary.h"

#include <QObject>
#include <QString>
#include <QtQmlIntegration/qqmlintegration.h>
#include <QVariant>

#include <QCoroTask>

#include <optional>

namespace kelvra {

// The state behind the account screens: the snapshot on show, whether it is the offline
// sample, the last load's failure and the last update check's result.
class AppViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application creates the one view model.")
    // The snapshot's texts; the screens take its lists from the list models.
    Q_PROPERTY(kelvra::SnapshotSummary snapshot READ snapshotSummary NOTIFY snapshotChanged)
    Q_PROPERTY(bool isOffline READ isOffline NOTIFY isOfflineChanged)
    Q_PROPERTY(QVariant errorMessage READ errorMessageValue NOTIFY errorMessageChanged)
    Q_PROPERTY(kelvra::AppSettings* settings READ settings CONSTANT)
    // Whether this app checks for updates at all (not where the package manager updates it).
    Q_PROPERTY(bool updateCheckEnabled READ updateCheckEnabled NOTIFY updateCheckEnabledChanged)
    Q_PROPERTY(bool didCheckUpdates READ didCheckUpdates NOTIFY didCheckUpdatesChanged)
    // The AppUpdate on offer, or undefined when there is none.
    Q_PROPERTY(QVariant update READ updateValue NOTIFY updateChanged)
    // Why the last update check could not be completed, or undefined when it was.
    Q_PROPERTY(QVariant updateCheckError READ updateCheckErrorValue NOTIFY updateCheckErrorChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)

public:
    explicit AppViewModel(QObject* parent = nullptr);

    const AppSnapshot& snapshot() const { return m_snapshot.value(); }
    // The same snapshot as published: shared, never copied.
    const SharedSnapshot& sharedSnapshot() const { return m_snapshot; }
    bool isOffline() const { return m_isOffline; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    AppSettings* settings() const { return m_settings; }
    const std::optional<AppUpdate>& update() const { return m_update; }
    bool updateCheckEnabled() const { return m_updateCheckEnabled; }
    bool didCheckUpdates() const { return m_didCheckUpdates; }
    const std::optional<QString>& updateCheckError() const { return m_updateCheckError; }
    // From the start of a load until the newest load has ended.
    bool isLoading() const { return m_isLoading; }

    // Fetches the snapshot from the backend, or shows the sample when that fails; then checks
    // for updates. Never fails. The newest load wins: a load that ends after a newer one has
    // started leaves nothing behind.
    QCoro::Task<> load();
    // Publishes the update check's result. Never fails. A check that could not be completed
    // publishes why and leaves an update found before on offer. The newest check wins, as for
    // load(). Asks nothing when update checks are off.
    QCoro::Task<> checkForUpdates();

    // On unless the build turned update checks off; the tests set it either way.
    void setUpdateCheckEnabled(bool enabled);

    // The feed the update check asks; the built-in one unless changed.
    void setUpdateFeedURL(const QUrl& feed) { m_updateFeed = feed; }
    const QUrl& updateFeedURL() const { return m_updateFeed; }

    // What load() asks of the backend for a base URL text: trimmed, parsed, fetched. Also used
    // by the diagnostics tool, so that it reports exactly what the app would show.
    static QCoro::Task<APIClient::Outcome<SharedSnapshot>> fetchSnapshot(QString baseURL);

    // Why a base URL text cannot be loaded from: the trimmed text is no URL, or no http or
    // https address with a host. Nothing when it can.
    static std::optional<APIClientError> whyNotUsable(const QString& baseURL);

Q_SIGNALS:
    void snapshotChanged();
    void isOfflineChanged();
    void errorMessageChanged();
    void updateChanged();
    void updateCheckEnabledChanged();
    void didCheckUpdatesChanged();
    void updateCheckErrorChanged();
    void isLoadingChanged();

private:
    // Every assignment notifies, also when the value does not change.
    void setSnapshot(AppSnapshot snapshot);
    void setSnapshot(SharedSnapshot snapshot);
    void setIsOffline(bool isOffline);
    void setErrorMessage(std::optional<QString> message);
    void setUpdate(std::optional<AppUpdate> update);
    void setDidCheckUpdates(bool didCheckUpdates);
    void setUpdateCheckError(std::optional<QString> error);
    // Notifies only when the value changes.
    void setIsLoading(bool isLoading);

    SnapshotSummary snapshotSummary() const { return SnapshotSummary::of(m_snapshot.value()); }
    QVariant errorMessageValue() const;
    QVariant updateValue() const;
    QVariant updateCheckErrorValue() const;

    SharedSnapshot m_snapshot; // AppSnapshot::empty() until the first load
    bool m_isOffline = false;
    std::optional<QString> m_errorMessage;
    AppSettings* m_settings;
    std::optional<AppUpdate> m_update;
    bool m_didCheckUpdates = false;
    std::optional<QString> m_updateCheckError;
    QUrl m_updateFeed;
    bool m_updateCheckEnabled;
    bool m_isLoading = false;
    // Each load and each update check takes the next number; only the newest may publish.
    quint64 m_loadTicket = 0;
    quint64 m_updateTicket = 0;
    Lifetime m_lifetime;
};

} // namespace kelvra
