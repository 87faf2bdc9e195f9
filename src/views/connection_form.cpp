/*
 * Derives what the connection screen shows from the controller's current state, and passes actions
 * and edits back to it. Only the controller pointer and m_checked are kept here: the getters read
 * the controller at each call, and stateChanged, sent on from four controller signals, tells
 * bindings to read again. save(), and toggle() unless connected, go through check(), which
 * switches the field errors on. Without a controller the getters give false, Idle or empty values
 * and the actions do nothing.
 */
#include "connection_form.h"

#include <QCoroTask>

namespace kelvra {

namespace {

// The tasks run to their end on their own; nothing needs to hold them.
QCoro::Task<> toggling(QPointer<VPNController> controller)
{
    // Decided from the status now, not from what the button said.
    if (controller->offersDisconnect())
        controller->disconnect();
    else
        co_await controller->connect();
}

} // namespace

void ConnectionForm::setController(VPNController* controller)
{
    if (m_controller == controller)
        return;
    // The null arguments match every signal and slot, so this drops all connections from the old
    // controller to the form at once.
    if (m_controller)
        QObject::disconnect(m_controller, nullptr, this, nullptr);
    m_controller = controller;
    if (controller) {
        for (auto signal : {&VPNController::statusChanged, &VPNController::configChanged,
                            &VPNController::lastErrorChanged, &VPNController::tunnelFailedChanged})
            QObject::connect(controller, signal, this, &ConnectionForm::stateChanged);
    }
    Q_EMIT controllerChanged();
    Q_EMIT stateChanged();
}

bool ConnectionForm::canToggle() const
{
    // canSave() is false without a controller, so it has to come first: it guards the dereferences
    // after it.
    return canSave() && (m_controller->offersDisconnect() || !m_controller->isBusy());
}

bool ConnectionForm::canSave() const
{
    return m_controller && m_controller->config().isComplete();
}

bool ConnectionForm::offersDisconnect() const
{
    return m_controller && m_controller->offersDisconnect();
}

ConnectionForm::Tone ConnectionForm::tone() const
{
    if (!m_controller)
        return Idle;
    if (m_controller->status() == TunnelState::connected)
        return Up;
    return m_controller->isBusy() ? Busy : Idle;
}

bool ConnectionForm::showsLastError() const
{
    return m_controller && m_controller->lastError().has_value();
}

QString ConnectionForm::lastErrorText() const
{
    // showsLastError() guards both dereferences, of the controller and of the optional.
    return showsLastError() ? *m_controller->lastError() : QString();
}

QString ConnectionForm::serverError() const
{
    return shownProblems().server;
}

QString ConnectionForm::remoteIDError() const
{
    return shownProblems().remoteID;
}

QString ConnectionForm::usernameError() const
{
    return shownProblems().username;
}

VPNConfig::Problems ConnectionForm::shownProblems() const
{
    return m_checked && m_controller ? m_controller->config().problems() : VPNConfig::Problems{};
}

bool ConnectionForm::check()
{
    // The caller must have made sure of m_controller. m_checked is never set back, so later edits
    // keep updating the errors through stateChanged.
    if (!m_checked) {
        m_checked = true;
        Q_EMIT stateChanged();
    }
    return !m_controller->config().problems().any();
}

void ConnectionForm::toggle()
{
    if (!m_controller)
        return;
    // Disconnecting needs no valid profile; a connect would hand NetworkManager a bad one.
    if (m_controller->status() != TunnelState::connected && !check())
        return;
    // The coroutine holds its own copy of the QPointer and nothing of the form.
    toggling(m_controller);
}

void ConnectionForm::save()
{
    if (m_controller && check())
        m_controller->apply();
}

void ConnectionForm::appear()
{
    if (m_controller)
        m_controller->loadPreferences();
}

// Edits a copy and hands the whole profile back, so each setter changes one field and the others
// keep their current values.
template <typename Edit>
void ConnectionForm::editConfig(Edit edit)
{
    if (!m_controller)
        return;
    VPNConfig config = m_controller->config();
    edit(config);
    m_controller->setConfig(config);
}

void ConnectionForm::setServer(const QString& server)
{
    editConfig([&](VPNConfig& config) { config.server = server; });
}

void ConnectionForm::setRemoteID(const QString& remoteID)
{
    editConfig([&](VPNConfig& config) { config.remoteID = remoteID; });
}

void ConnectionForm::setUsername(const QString& username)
{
    editConfig([&](VPNConfig& config) { config.username = username; });
}

void ConnectionForm::setPassword(const QString& password)
{
    if (m_controller)
        m_controller->setPassword(password);
}

} // namespace kelvra
