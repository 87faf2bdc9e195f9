#include "load_action.h"

namespace kelvra {

void LoadAction::setViewModel(AppViewModel* viewModel)
{
    if (m_viewModel == viewModel)
        return;
    m_viewModel = viewModel;
    Q_EMIT viewModelChanged();
}

void LoadAction::trigger()
{
    if (m_running || !m_viewModel)
        return;
    // The task finishes on its own; nothing needs to hold it.
    run(m_viewModel);
}

QCoro::Task<> LoadAction::run(QPointer<AppViewModel> viewModel)
{
    const QPointer<LoadAction> self(this);
    setRunning(true);
    co_await viewModel->load();
    if (!self)
        co_return;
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
