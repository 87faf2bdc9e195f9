/*
 * Stores a failure each time the controller reports a failed connect or a dropped tunnel, both
 * through one slot.
 */
#include "failure_record.h"

#include "app_logging.h"
#include "last_failure.h"
#include "vpn_controller.h"

#include <QDateTime>

namespace kelvra {

FailureRecord::FailureRecord(VPNController* vpn, QObject* parent)
    : QObject(parent)
    , m_vpn(vpn)
{
    if (!vpn)
        return;
    connect(vpn, &VPNController::connectFailed, this, &FailureRecord::keep);
    connect(vpn, &VPNController::tunnelDropped, this, &FailureRecord::keep);
}

void FailureRecord::keep(const QString& message)
{
    // The signals carry only the message, so the code is read from the controller now; if that is
    // gone, 0 is kept.
    const LastFailure failure{int(m_vpn ? m_vpn->lastFailureCode() : 0), message,
                              QDateTime::currentDateTimeUtc()};
    if (const std::optional<QString> error = failure.save())
        qCWarning(lcApp, "the last tunnel failure was not kept: %s", qUtf8Printable(*error));
}

} // namespace kelvra
