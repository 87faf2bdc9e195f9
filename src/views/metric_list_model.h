/*
 * Gives views the metrics of a snapshot by role, on top of a base class that keeps track of the
 * rows and learns about them through the three protected overrides.
 */
#pragma once

#include "metric.h"
#include "snapshot_list_model.h"

namespace kelvra {

// The snapshot's metrics, in order.
class MetricListModel : public SnapshotListModel
{
    Q_OBJECT
    QML_ELEMENT

public:
    // These start above Qt::UserRole, clear of the roles Qt defines itself.
    enum Role {
        MetricIdRole = Qt::UserRole + 1,
        LabelRole,
        ValueRole,
        DetailRole, // the text, empty when absent
        HasDetailRole,
    };

    using SnapshotListModel::SnapshotListModel;

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

protected:
    int rowsIn(const SharedSnapshot& snapshot) const override;
    std::string_view rowId(const SharedSnapshot& snapshot, int row) const override;
    bool rowsMatch(const SharedSnapshot& a, int rowA, const SharedSnapshot& b,
                   int rowB) const override;
};

} // namespace kelvra
