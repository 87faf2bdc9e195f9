#pragma once

#include "app_view_model.h"

#include <QObject>
#include <QPointer>
#include <QtQmlIntegration/qqmlintegration.h>

namespace kelvra {

// A window's way to reload the snapshot: its start task and the refresh of its screens.
// trigger() starts AppViewModel::load(); the action is running from then until the view
// model has no load left running (a newer load from elsewhere counts, since the newest one
// publishes). A trigger while it runs is ignored.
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
    // The load ended.
    void finished();

private:
    void setRunning(bool running);
    void loadingChanged();

    QPointer<AppViewModel> m_viewModel;
    bool m_running = false;
};

} // namespace kelvra
