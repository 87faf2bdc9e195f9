#pragma once

#include "backend/app_view_model.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQmlIntegration/qqmlintegration.h>

namespace kelvra {

// A list model over part of the view model's snapshot. It refills itself whenever the view
// model publishes a snapshot, and is empty without a view model. Subclasses say what part.
class SnapshotListModel : public QAbstractListModel, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ANONYMOUS
    Q_PROPERTY(
        kelvra::AppViewModel* viewModel READ viewModel WRITE setViewModel NOTIFY viewModelChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit SnapshotListModel(QObject* parent = nullptr);

    AppViewModel* viewModel() const { return m_viewModel; }
    void setViewModel(AppViewModel* viewModel);

    int count() const { return rowCount(); }

    // Until QML has set every property, nothing is filled, so a large snapshot is walked once.
    void classBegin() override { m_building = true; }
    void componentComplete() override;

Q_SIGNALS:
    void viewModelChanged();
    void countChanged();

protected:
    // Takes this model's rows from the snapshot; called inside a model reset.
    virtual void fill(const AppSnapshot& snapshot) = 0;
    // Refills from the current snapshot, or empties when there is no view model.
    void refill();

private:
    QPointer<AppViewModel> m_viewModel;
    QMetaObject::Connection m_connection;
    bool m_building = false;
};

} // namespace kelvra
