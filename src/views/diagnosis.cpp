/*
 * Runs a Doctor over inputs gathered when run() is called, and offers its results as list rows, a
 * summary sentence and a text report. The VPN controller and the view model are both optional;
 * each adds its part of the inputs when set. The Doctor lives in m_doctor, and running() means no
 * more than that this pointer is set. When the Doctor signals its end, finished() swaps the
 * results in within a model reset, lets the Doctor go and then tells the bindings.
 */
#include "diagnosis.h"

#include "app_view_model.h"
#include "doctor.h"
#include "doctor_logging.h"
#include "doctor_report.h"
#include "last_failure.h"
#include "log_ring.h"
#include "vpn_controller.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace Qt::StringLiterals;

namespace kelvra {

Diagnosis::Diagnosis(QObject* parent)
    : QAbstractListModel(parent)
{}

// Defined here because deleting through the unique_ptr needs the complete Doctor, which the header
// only declares.
Diagnosis::~Diagnosis() = default;

void Diagnosis::setVpn(VPNController* vpn)
{
    if (m_vpn == vpn)
        return;
    m_vpn = vpn;
    Q_EMIT vpnChanged();
}

void Diagnosis::setViewModel(AppViewModel* viewModel)
{
    if (m_viewModel == viewModel)
        return;
    m_viewModel = viewModel;
    Q_EMIT viewModelChanged();
}

QString Diagnosis::summary() const
{
    // m_done stays true during a later run, so the summary describes the last finished run until
    // the next one ends.
    if (!m_done)
        return {};
    const auto count = [this](CheckResult::Status status) {
        return std::count_if(
            m_results.cbegin(), m_results.cend(),
            [status](const CheckResult& result) { return result.status == status; });
    };
    // Failures outrank warnings: with 1 failed and 2 warned, the sentence speaks of 1 failed check
    // and leaves the warnings out.
    const qsizetype failed = count(CheckResult::Status::fail);
    const qsizetype warned = count(CheckResult::Status::warn);
    if (failed == 0 && warned == 0)
        return tr("Every check passed.");
    if (failed == 0)
        return tr("%n check(s) found something to look at.", nullptr, int(warned));
    return tr("%n check(s) failed.", nullptr, int(failed));
}

QString Diagnosis::mark(CheckResult::Status status)
{
    switch (status) {
    case CheckResult::Status::pass:
        return tr("Passed");
    case CheckResult::Status::warn:
        return tr("Warning");
    case CheckResult::Status::fail:
        return tr("Failed");
    case CheckResult::Status::skipped:
        return tr("Skipped");
    }
    // Reached only by a value outside the enumerators above. Having no default case lets the
    // compiler warn when a status is added.
    return {};
}

int Diagnosis::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_results.size());
}

QVariant Diagnosis::data(const QModelIndex& index, int role) const
{
    // Turns away an index of another model or out of range before its row is used on m_results.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const CheckResult& result = m_results.at(index.row());
    switch (role) {
    case StatusRole:
        return statusName(result.status);
    case MarkRole:
        return mark(result.status);
    case SpokenRole:
        // The arg() with several arguments fills the places in one pass, so a "%2" within the seen
        // text or the advice stays as it is.
        return result.advice.isEmpty()
                   ? tr("%1: %2").arg(mark(result.status), result.seen)
                   : tr("%1: %2 %3").arg(mark(result.status), result.seen, result.advice);
    case SeenRole:
    case Qt::DisplayRole:
        return result.seen;
    case AdviceRole:
        return result.advice;
    case IdRole:
        return result.id;
    default:
        return {};
    }
}

QHash<int, QByteArray> Diagnosis::roleNames() const
{
    // IdRole goes by checkId, since id has a meaning of its own in QML.
    return {{StatusRole, "status"}, {MarkRole, "mark"},  {SeenRole, "seen"},
            {AdviceRole, "advice"}, {IdRole, "checkId"}, {SpokenRole, "spoken"}};
}

void Diagnosis::run()
{
    Doctor::Profile profile;
    if (m_vpn)
        profile = {m_vpn->config().server, m_vpn->config().remoteID, m_vpn->config().username};
    Doctor::Inputs inputs = Doctor::defaults(std::move(profile));
    if (m_viewModel) {
        inputs.backendBaseURL = m_viewModel->settings()->baseURL();
        // The feed address is passed on only while update checks are enabled; otherwise feedURL
        // keeps its default.
        if (m_viewModel->updateCheckEnabled())
            inputs.feedURL = m_viewModel->updateFeedURL();
    }
    inputs.lastFailure = LastFailure::load();
    if (const LogRing* ring = LogRing::installed())
        inputs.logLines = ring->lines();
    // Kept for report(), and copied before inputs is moved into the doctor. What is logged from
    // here on is not part of it.
    m_logLines = inputs.logLines;
    qCInfo(lcDoctor, "Diagnosis started from the Connection screen.");
    // A run still going ends with its doctor.
    const bool wasRunning = running();
    // Destroying the earlier doctor also ends its connection, so its results can no longer arrive.
    // wasRunning has to be read before this, as running() is true afterwards in either case.
    m_doctor = std::make_unique<Doctor>(std::move(inputs));
    connect(m_doctor.get(), &Doctor::finished, this, &Diagnosis::finished);
    if (!wasRunning)
        Q_EMIT runningChanged();
    // Started last, when finished() is connected and the running state announced, so that even an
    // immediate end is handled in order.
    m_doctor->start();
}

void Diagnosis::finished(const CheckResults& results)
{
    beginResetModel();
    m_results = results;
    m_done = true;
    endResetModel();
    // The doctor is done: it goes once its signal has been handled.
    m_doctor.release()->deleteLater();
    qCInfo(lcDoctor, "Diagnosis finished: %s", qUtf8Printable(summary()));
    // release() has already emptied m_doctor, so handlers of both signals see the new results and
    // running() false.
    Q_EMIT resultsChanged();
    Q_EMIT runningChanged();
}

QString Diagnosis::report(bool includeServerDetails) const
{
    DoctorReport::Identifying identifying;
    if (m_vpn) {
        identifying.username = m_vpn->config().username;
        identifying.server = m_vpn->config().server;
        identifying.remoteID = m_vpn->config().remoteID;
        if (!m_vpn->password().isEmpty())
            identifying.secrets << m_vpn->password();
    }
    return DoctorReport::supportText(m_results, m_logLines, identifying, includeServerDetails);
}

void Diagnosis::copyReport(bool includeServerDetails) const
{
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->setText(report(includeServerDetails));
        // Logs that a copy was made and of which kind, not its text.
        qCInfo(lcDoctor, "The diagnosis report was copied%s.",
               includeServerDetails ? ", with the server details" : "");
    }
}

} // namespace kelvra
