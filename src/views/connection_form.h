#pragma once

#include "vpn_controller.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQmlIntegration/qqmlintegration.h>

namespace kelvra {

// What the connection screen shows and does, over the one VPN controller: which buttons are
// enabled, the tone of the status dot, the error section, and the actions, each started as its
// own task. The four fields write into the controller keystroke by keystroke, all through the
// form.
class ConnectionForm : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(kelvra::VPNController* controller READ controller WRITE setController NOTIFY
                   controllerChanged)
    Q_PROPERTY(bool canToggle READ canToggle NOTIFY stateChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY stateChanged)
    Q_PROPERTY(bool offersDisconnect READ offersDisconnect NOTIFY stateChanged)
    Q_PROPERTY(Tone tone READ tone NOTIFY stateChanged)
    Q_PROPERTY(bool showsLastError READ showsLastError NOTIFY stateChanged)
    Q_PROPERTY(QString lastErrorText READ lastErrorText NOTIFY stateChanged)
    // What is wrong with each field, once Save or Connect was pressed; empty otherwise.
    Q_PROPERTY(QString serverError READ serverError NOTIFY stateChanged)
    Q_PROPERTY(QString remoteIDError READ remoteIDError NOTIFY stateChanged)
    Q_PROPERTY(QString usernameError READ usernameError NOTIFY stateChanged)

public:
    // The colour of the status dot: green when connected, orange while something is under
    // way, the dimmed text colour otherwise.
    enum Tone { Idle, Busy, Up };
    Q_ENUM(Tone)

    using QObject::QObject;

    VPNController* controller() const { return m_controller; }
    void setController(VPNController* controller);

    // Connect: only with a complete profile and nothing under way. Disconnect: with a complete
    // profile, also while the tunnel is on its way up, to cancel it.
    bool canToggle() const;
    // Save: only with a complete profile.
    bool canSave() const;
    bool offersDisconnect() const;
    Tone tone() const;
    // Also when the message is empty.
    bool showsLastError() const;
    QString lastErrorText() const;
    QString serverError() const;
    QString remoteIDError() const;
    QString usernameError() const;

    // Disconnects when the status at that moment offers it (up, or on its way), otherwise
    // connects: not with a field that is wrong, which then says so.
    Q_INVOKABLE void toggle();
    // Saves the profile and password without connecting, when no field is wrong; otherwise
    // the fields say what is wrong, and keep saying it as they are edited until it is right.
    Q_INVOKABLE void save();
    // The screen came on screen: reload the system configuration.
    Q_INVOKABLE void appear();

    Q_INVOKABLE void setServer(const QString& server);
    Q_INVOKABLE void setRemoteID(const QString& remoteID);
    Q_INVOKABLE void setUsername(const QString& username);
    Q_INVOKABLE void setPassword(const QString& password);

Q_SIGNALS:
    void controllerChanged();
    void stateChanged();

private:
    template <typename Edit>
    void editConfig(Edit edit);
    // Shows the fields' problems from now on; whether there are none.
    bool check();
    VPNConfig::Problems shownProblems() const;

    QPointer<VPNController> m_controller;
    bool m_checked = false;
};

} // namespace kelvra
