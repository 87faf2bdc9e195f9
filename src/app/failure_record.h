#pragma once

#include <QObject>
#include <QPointer>

namespace kelvra {

class VPNController;

// Keeps the last failure of a tunnel (a connect that failed, a tunnel that dropped) in the
// settings file, where the connection doctor reads it, also when run from a terminal. A tunnel
// taken down on purpose is no failure.
class FailureRecord : public QObject
{
    Q_OBJECT

public:
    explicit FailureRecord(VPNController* vpn, QObject* parent = nullptr);

private:
    void keep(const QString& message);

    QPointer<VPNController> m_vpn;
};

} // namespace kelvra
