#pragma once

#include "check_result.h"
#include "last_failure.h"
#include "lifetime.h"

#include <QObject>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>

#include <optional>

namespace kelvra {

// The connection doctor: independent checks of everything a connect needs, each bounded in
// time and run concurrently, so that a whole run ends within ten seconds. Needs no privilege,
// unlocks nothing and reads no secret. Runs on the thread of Qt's (GLib) event loop without
// blocking it; deleting the doctor mid-run ends its work.
class Doctor : public QObject
{
    Q_OBJECT

public:
    // The profile as the app keeps it.
    struct Profile
    {
        QString server;
        QString remoteID;
        QString username;
    };

    struct Inputs
    {
        Profile profile;
        // The UUID of the NetworkManager connection the app saved; its password item is keyed
        // by it. Empty when none was saved.
        QString connectionUuid;
        // The backend's base URL; the snapshot is fetched below it.
        QString backendBaseURL;
        // Empty where the build checks for no updates: that check is skipped.
        QUrl feedURL;
        std::optional<LastFailure> lastFailure;
        // The newest lines of the app's own log, when the doctor runs inside the app.
        QStringList logLines;
        QStringList vpnPluginDirectories;
        QString strongSwanPluginDirectory;
        // charon-nm's settings as the package installs them: its retransmits tell how long
        // the previous tunnel may take to close. Empty: strongSwan's defaults.
        QString charonNmSettingsFile;
    };

    // Inputs as the running system has them, for the given profile: default directories,
    // no log lines.
    static Inputs defaults(Profile profile);

    explicit Doctor(Inputs inputs, QObject* parent = nullptr);
    ~Doctor() override;

    // Every check, in a fixed order. Empty when the doctor went away meanwhile.
    QCoro::Task<CheckResults> run();
    // The same for a screen: runs, then emits finished.
    void start();

    const Inputs& inputs() const { return m_inputs; }

Q_SIGNALS:
    void finished(const kelvra::CheckResults& results);

private:
    QCoro::Task<CheckResults> networkManagerAndTunnel();
    QCoro::Task<CheckResults> serverChecks();
    QCoro::Task<CheckResult> httpCheck(QString id, QUrl url);
    CheckResult profileCheck() const;
    CheckResult lastFailureCheck() const;

    Inputs m_inputs;
    Lifetime m_lifetime;
};

} // namespace kelvra
