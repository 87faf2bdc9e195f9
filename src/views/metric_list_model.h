#pragma once

#include "model/metric.h"
#include "snapshot_list_model.h"

#include <vector>

namespace kelvra {

// The snapshot's metrics, in order.
class MetricListModel : public SnapshotListModel
{
    Q_OBJECT
    QML_ELEMENT

public:
    enum Role {
        MetricIdRole = Qt::UserRole + 1,
        LabelRole,
        ValueRole,
        DetailRole, // the text, empty when absent
        HasDetailRole,
    };

    using SnapshotListModel::SnapshotListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

protected:
    void fill(const AppSnapshot& snapshot) override { m_metrics = snapshot.metrics; }

private:
    std::vector<Metric> m_metrics;
};

} // namespace kelvra
