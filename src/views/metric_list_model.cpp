/*
 * Reads list rows straight from a snapshot's metrics, row n being metric n. The base class asks
 * rowsIn(), rowId() and rowsMatch() when it compares two snapshots, and views ask data() for the
 * one on show.
 */
#include "metric_list_model.h"

namespace kelvra {

namespace {

const Metric& metricAt(const SharedSnapshot& snapshot, int row)
{
    return snapshot->metrics[static_cast<std::size_t>(row)];
}

} // namespace

int MetricListModel::rowsIn(const SharedSnapshot& snapshot) const
{
    return rowsFor(snapshot->metrics.size());
}

std::string_view MetricListModel::rowId(const SharedSnapshot& snapshot, int row) const
{
    // This points into the snapshot's own string, so it holds only while that snapshot lives.
    return metricAt(snapshot, row).id;
}

bool MetricListModel::rowsMatch(const SharedSnapshot& a, int rowA, const SharedSnapshot& b,
                                int rowB) const
{
    const Metric& x = metricAt(a, rowA);
    const Metric& y = metricAt(b, rowB);
    // Ids are left out because the base class pairs only rows with equal ids; a metric compared
    // with itself needs no text comparison.
    return &x == &y || (x.label == y.label && x.value == y.value && x.detail == y.detail);
}

QVariant MetricListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // While rows are being replaced, a model row can stand for a different snapshot row.
    const Metric& metric = metricAt(shown(), shownRow(index.row()));
    switch (role) {
    case MetricIdRole:
        return QString::fromStdString(metric.id);
    case Qt::DisplayRole:
    case LabelRole:
        return QString::fromStdString(metric.label);
    case ValueRole:
        return QString::fromStdString(metric.value);
    case DetailRole:
        return metric.detail ? QString::fromStdString(*metric.detail) : QString();
    case HasDetailRole:
        return metric.detail.has_value();
    }
    return {};
}

QHash<int, QByteArray> MetricListModel::roleNames() const
{
    return {{MetricIdRole, "metricId"},
            {LabelRole, "label"},
            {ValueRole, "value"},
            {DetailRole, "detail"},
            {HasDetailRole, "hasDetail"}};
}

} // namespace kelvra
