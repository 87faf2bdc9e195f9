#include "snapshot_list_model.h"

namespace kelvra {

SnapshotListModel::SnapshotListModel(QObject* parent)
    : QAbstractListModel(parent)
{}

void SnapshotListModel::setViewModel(AppViewModel* viewModel)
{
    if (m_viewModel == viewModel)
        return;
    disconnect(m_connection);
    m_viewModel = viewModel;
    if (m_viewModel) {
        m_connection =
            connect(m_viewModel, &AppViewModel::snapshotChanged, this, &SnapshotListModel::refill);
    }
    Q_EMIT viewModelChanged();
    refill();
}

void SnapshotListModel::componentComplete()
{
    m_building = false;
    refill();
}

void SnapshotListModel::refill()
{
    if (m_building)
        return;
    const int before = rowCount();
    beginResetModel();
    fill(m_viewModel ? m_viewModel->snapshot() : AppSnapshot::empty());
    endResetModel();
    if (rowCount() != before)
        Q_EMIT countChanged();
}

} // namespace kelvra
