#include "metric_list_model.h"

namespace kelvra {

int MetricListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_metrics.size());
}

QVariant MetricListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Metric& metric = m_metrics[static_cast<std::size_t>(index.row())];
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
