#pragma once

#include "backend/app_view_model.h"

#include <QObject>
#include <QPointer>
#include <QtQmlIntegration/qqmlintegration.h>

#include <QCoroTask>

namespace kelvra {

// A window's way to reload the snapshot: its start task and the refresh of its screens.
// trigger() awaits AppViewModel::load() and is running until that returns; a trigger while it
// runs is ignored. When the action goes away first (its window closed), the load still
// finishes for everybody else and the action is simply not told.
class LoadAction : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        kelvra::AppViewModel* viewModel READ viewModel WRITE setViewModel NOTIFY viewModelChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)

public:
    using QObject::QObject;

    AppViewModel* viewModel() const { return m_viewModel; }
    void setViewModel(AppViewModel* viewModel);
    bool running() const { return m_running; }

    Q_INVOKABLE void trigger();

Q_SIGNALS:
    void viewModelChanged();
    void runningChanged();
    // load() returned.
    void finished();

private:
    QCoro::Task<> run(QPointer<AppViewModel> viewModel);
    void setRunning(bool running);

    QPointer<AppViewModel> m_viewModel;
    bool m_running = false;
};

} // namespace kelvra
