#pragma once

#include "connection_form.h"
#include "status_notifier_item.h"
#include "vpn_controller.h"

#include <QDBusConnection>
#include <QObject>
#include <QPointer>

namespace kelvra {

// The application's icon in the desktop's tray: the VPN's state as its picture, the status text
// as its tool tip, a click that opens the window, and a menu with the status, Connect or
// Disconnect (enabled as on the connection screen), "Lift the traffic block" while one is in
// place, "Open Kelvra VPN" and "Quit".
class TrayIcon : public QObject
{
    Q_OBJECT

public:
    enum class State { disconnected, connecting, connected, failed };

    // The menu's item ids.
    enum Item {
        statusItem = 1,
        toggleItem,
        firstSeparator,
        openItem,
        secondSeparator,
        quitItem,
        // While a traffic block of ours is in place, and while it holds with the tunnel down.
        liftBlockItem,
        blockedItem,
    };

    explicit TrayIcon(VPNController* vpn,
                      const QDBusConnection& bus = QDBusConnection::sessionBus(),
                      QObject* parent = nullptr);

    // Offers the icon to the desktop's tray; false without a session bus.
    bool show();
    // Whether a tray shows it.
    bool isShown() const { return m_item.isShown(); }

    State state() const;
    static QString iconSource(State state);

    StatusNotifierItem& item() { return m_item; }

Q_SIGNALS:
    // The user asked for the window; token lets it take the focus on Wayland (may be empty).
    void openRequested(const QString& token);
    void quitRequested();
    void shownChanged();

private:
    void refresh();
    void triggered(int id);

    QPointer<VPNController> m_vpn;
    // The connection screen's rules for its button.
    ConnectionForm m_form;
    StatusNotifierItem m_item;
};

} // namespace kelvra
