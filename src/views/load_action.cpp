/*
 * Runs one reload at a time and tells the window when it starts, when it has lasted long enough to
 * show as busy, and when it ends. trigger() marks the action as running and starts the load;
 * isLoadingChanged then leads to loadingChanged(), which clears that state and emits finished().
 */
#include "load_action.h"

namespace kelvra {

LoadAction::LoadAction(QObject* parent)
    : QObject(parent)
{
    m_busyDelay.setSingleShot(true);
    m_busyDelay.setInterval(busyDelay);
    connect(&m_busyDelay, &QTimer::timeout, this, [this] { setShowsBusy(m_running); });
}

void LoadAction::setViewModel(AppViewModel* viewModel)
{
    if (m_viewModel == viewModel)
        return;
    if (m_viewModel)
        m_viewModel->disconnect(this);
    m_viewModel = viewModel;
    if (viewModel) {
        connect(viewModel, &AppViewModel::isLoadingChanged, this, &LoadAction::loadingChanged);
        connect(viewModel, &QObject::destroyed, this, [this] { setRunning(false); });
    }
    // A load left in the old view model is no longer followed, so this ends without finished().
    setRunning(false);
    Q_EMIT viewModelChanged();
}

void LoadAction::trigger()
{
    if (m_running || !m_viewModel)
        return;
    // Set before load(), since loadingChanged() ignores signals while the action is not running.
    setRunning(true);
    // The load looks after its own end; nothing needs to hold its task.
    m_viewModel->load();
}

void LoadAction::loadingChanged()
{
    if (!m_running || m_viewModel->isLoading())
        return;
    setRunning(false);
    Q_EMIT finished();
}

void LoadAction::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    if (running) {
        m_busyDelay.start();
    } else {
        m_busyDelay.stop();
        setShowsBusy(false);
    }
    Q_EMIT runningChanged();
}

void LoadAction::setShowsBusy(bool showsBusy)
{
    if (m_showsBusy == showsBusy)
        return;
    m_showsBusy = showsBusy;
    Q_EMIT showsBusyChanged();
}

} // namespace kelvra
