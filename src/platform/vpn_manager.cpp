/*
 * Creates the shared NMVPNManager on first use, parented to the application object, and again
 * after its destruction.
 */
#include "vpn_manager.h"

#include "nm_vpn_manager.h"

#include <QCoreApplication>
#include <QPointer>

namespace kelvra {

VPNManager& VPNManager::shared()
{
    static QPointer<NMVPNManager> manager;
    if (!manager)
        manager = new NMVPNManager(QCoreApplication::instance());
    return *manager;
}

} // namespace kelvra
