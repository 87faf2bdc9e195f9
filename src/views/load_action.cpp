#include "load_action.h"

namespace kelvra {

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
    setRunning(false);
    Q_EMIT viewModelChanged();
}

void LoadAction::trigger()
{
    if (m_running || !m_viewModel)
        return;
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
    Q_EMIT runningChanged();
}

} // namespace kelvra
