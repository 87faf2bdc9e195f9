#pragma once

#include "app_view_model.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQmlIntegration/qqmlintegration.h>

#include <chrono>

namespace kelvra {

// A window's way to reload the snapshot: its start task and the refresh of its screens.
// trigger() starts AppViewModel::load(); the action is running from then until the view
// model has no load left running (a newer load from elsewhere counts, since the newest one
// publishes). A trigger while it runs is ignored. Most loads end before anyone could see
// them run; a window shows that it is busy (showsBusy) only once one has run for busyDelay,
// so a quick reload changes nothing on screen but what it brings.
class LoadAction : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        kelvra::AppViewModel* viewModel READ viewModel WRITE setViewModel NOTIFY viewModelChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(bool showsBusy READ showsBusy NOTIFY showsBusyChanged)

public:
    static constexpr std::chrono::milliseconds busyDelay{400};

    explicit LoadAction(QObject* parent = nullptr);

    AppViewModel* viewModel() const { return m_viewModel; }
    void setViewModel(AppViewModel* viewModel);
    bool running() const { return m_running; }
    bool showsBusy() const { return m_showsBusy; }

    Q_INVOKABLE void trigger();

Q_SIGNALS:
    void viewModelChanged();
    void runningChanged();
    void showsBusyChanged();
    // The load ended.
    void finished();

private:
    void setRunning(bool running);
    void setShowsBusy(bool showsBusy);
    void loadingChanged();

    QPointer<AppViewModel> m_viewModel;
    QTimer m_busyDelay;
    bool m_running = false;
    bool m_showsBusy = false;
};

} // namespace kelvra
