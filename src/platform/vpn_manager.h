#pragma once

#include "vpn_connection.h"
#include "vpn_error.h"
#include "vpn_protocol_ikev2.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace kelvra {

// The application's single configuration in the system VPN service. Loading fills the plain
// properties from the system, saving writes them back as a whole.
class VPNManager : public QObject
{
    Q_OBJECT

public:
    virtual QCoro::Task<VPNCompletion> loadFromPreferences() = 0;
    virtual QCoro::Task<VPNCompletion> saveToPreferences() = 0;
    virtual VPNConnection& connection() = 0;

    const std::optional<VPNProtocolIKEv2>& protocolConfiguration() const
    {
        return m_protocolConfiguration;
    }
    void setProtocolConfiguration(std::optional<VPNProtocolIKEv2> protocol)
    {
        m_protocolConfiguration = std::move(protocol);
    }
    const QString& localizedDescription() const { return m_localizedDescription; }
    void setLocalizedDescription(const QString& description)
    {
        m_localizedDescription = description;
    }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }

Q_SIGNALS:
    // The connection's status changed; read it from connection().
    void statusDidChange();
    // A tunnel that had started failed later on; reason tells why in words.
    void tunnelDidFail(const QString& reason);

protected:
    using QObject::QObject;

private:
    std::optional<VPNProtocolIKEv2> m_protocolConfiguration;
    QString m_localizedDescription;
    bool m_enabled = false;
};

} // namespace kelvra
