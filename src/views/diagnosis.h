#pragma once

#include "app_view_model.h"
#include "check_result.h"
#include "vpn_controller.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQmlIntegration/qqmlintegration.h>

#include <memory>

namespace kelvra {

class Doctor;

// The connection doctor's checks for the Connection screen, a row a check: its mark, what it
// saw and what to do. Runs the same checks as `kelvra-check doctor`, with the profile and the
// backend the app has, the last tunnel failure and the app's own newest log lines. A new run
// replaces the one still going.
class Diagnosis : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(kelvra::VPNController* vpn READ vpn WRITE setVpn NOTIFY vpnChanged)
    Q_PROPERTY(
        kelvra::AppViewModel* viewModel READ viewModel WRITE setViewModel NOTIFY viewModelChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    // Whether a run has ended and its rows are shown.
    Q_PROPERTY(bool done READ done NOTIFY resultsChanged)
    Q_PROPERTY(QString summary READ summary NOTIFY resultsChanged)

public:
    // spoken: the row as a screen reader says it, mark, what was seen and the advice.
    enum Role { StatusRole = Qt::UserRole + 1, MarkRole, SeenRole, AdviceRole, IdRole, SpokenRole };
    Q_ENUM(Role)

    explicit Diagnosis(QObject* parent = nullptr);
    ~Diagnosis() override;

    VPNController* vpn() const { return m_vpn; }
    void setVpn(VPNController* vpn);
    AppViewModel* viewModel() const { return m_viewModel; }
    void setViewModel(AppViewModel* viewModel);
    bool running() const { return m_doctor != nullptr; }
    bool done() const { return m_done; }
    // One sentence on the whole run, for the list's heading and screen readers.
    QString summary() const;
    const CheckResults& results() const { return m_results; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE void run();
    // The result and the log lines as plain text for a support ticket: the user name, the
    // server and the addresses masked unless includeServerDetails, the password never.
    Q_INVOKABLE QString report(bool includeServerDetails) const;
    // The same, on the clipboard.
    Q_INVOKABLE void copyReport(bool includeServerDetails) const;

Q_SIGNALS:
    void vpnChanged();
    void viewModelChanged();
    void runningChanged();
    void resultsChanged();

private:
    void finished(const CheckResults& results);
    static QString mark(CheckResult::Status status);

    QPointer<VPNController> m_vpn;
    QPointer<AppViewModel> m_viewModel;
    std::unique_ptr<Doctor> m_doctor;
    CheckResults m_results;
    QStringList m_logLines;
    bool m_done = false;
};

} // namespace kelvra
