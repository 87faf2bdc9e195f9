#include "snapshot_list_model.h"

#include <algorithm>
#include <unordered_map>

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

int SnapshotListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_count;
}

void SnapshotListModel::refill()
{
    if (m_building)
        return;
    const SharedSnapshot last = m_shown;
    const SharedSnapshot next = m_viewModel ? m_viewModel->sharedSnapshot() : SharedSnapshot();
    const int before = m_count;
    const int after = rowsIn(next);
    const std::vector<std::pair<int, int>> kept = keptRows(last, before, next, after);

    std::vector<int> keptBefore, keptAfter, changed;
    keptBefore.reserve(kept.size());
    keptAfter.reserve(kept.size());
    for (const auto& [was, is] : kept) {
        keptBefore.push_back(was);
        keptAfter.push_back(is);
        if (!rowsMatch(last, was, next, is))
            changed.push_back(is);
    }

    // The rows that go, while the old snapshot is on show; then the kept rows, the same in
    // both, switch to the new one; then the new rows come in around them.
    removeAllBut(kept, keptBefore);
    m_shown = next;
    m_split = 0;
    m_head = nullptr;
    m_rest = &keptAfter;
    m_restOffset = 0;
    insertAround(kept, after);
    showAll();

    for (std::size_t at = 0; at < changed.size();) {
        std::size_t end = at + 1;
        while (end < changed.size() && changed[end] == changed[end - 1] + 1)
            ++end;
        Q_EMIT dataChanged(index(changed[at]), index(changed[end - 1]));
        at = end;
    }
    if (m_count != before)
        Q_EMIT countChanged();
}

void SnapshotListModel::clearRows()
{
    if (m_count == 0)
        return;
    beginRemoveRows({}, 0, m_count - 1);
    m_count = 0;
    endRemoveRows();
    Q_EMIT countChanged();
}

std::vector<std::pair<int, int>> SnapshotListModel::keptRows(const SharedSnapshot& last, int before,
                                                             const SharedSnapshot& next,
                                                             int after) const
{
    // The runs of equal ids at the start and at the end cost one comparison a row. Between
    // them, both lists are walked side by side, with a count of the ids still ahead in each:
    // a row whose id is not ahead in the other list goes (or comes); when both are ahead
    // elsewhere, the rows moved, and the old one goes.
    const int common = std::min(before, after);
    int head = 0;
    while (head < common && rowId(last, head) == rowId(next, head))
        ++head;
    int tail = 0;
    while (tail < common - head && rowId(last, before - 1 - tail) == rowId(next, after - 1 - tail))
        ++tail;

    std::vector<std::pair<int, int>> kept;
    kept.reserve(static_cast<std::size_t>(head + tail));
    for (int row = 0; row < head; ++row)
        kept.emplace_back(row, row);
    const int lastEnd = before - tail;
    const int nextEnd = after - tail;
    if (head < lastEnd && head < nextEnd) {
        std::unordered_map<std::string_view, int> aheadInLast, aheadInNext;
        for (int row = head; row < lastEnd; ++row)
            ++aheadInLast[rowId(last, row)];
        for (int row = head; row < nextEnd; ++row)
            ++aheadInNext[rowId(next, row)];
        for (int was = head, is = head; was < lastEnd && is < nextEnd;) {
            const std::string_view old = rowId(last, was);
            const std::string_view now = rowId(next, is);
            if (old == now) {
                kept.emplace_back(was++, is++);
                --aheadInLast[old];
                --aheadInNext[now];
            } else if (aheadInNext[old] == 0 || aheadInLast[now] != 0) {
                --aheadInLast[old];
                ++was;
            } else {
                --aheadInNext[now];
                ++is;
            }
        }
    }
    for (int row = 0; row < tail; ++row)
        kept.emplace_back(lastEnd + row, nextEnd + row);
    return kept;
}

void SnapshotListModel::removeAllBut(const std::vector<std::pair<int, int>>& kept,
                                     const std::vector<int>& keptRows)
{
    // Top down. Above each run that goes are the kept rows passed so far, below it the old
    // rows from its end on.
    const int before = m_count;
    int previous = -1;
    for (std::size_t at = 0; at <= kept.size(); ++at) {
        const int row = at < kept.size() ? kept[at].first : before;
        if (const int gone = row - previous - 1; gone > 0) {
            const int first = static_cast<int>(at);
            beginRemoveRows({}, first, first + gone - 1);
            m_split = first;
            m_head = &keptRows;
            m_rest = nullptr;
            m_restOffset = row;
            m_count -= gone;
            endRemoveRows();
        }
        previous = row;
    }
}

void SnapshotListModel::insertAround(const std::vector<std::pair<int, int>>& kept, int after)
{
    // Top down. Above each run that comes are the new rows up to its end, below it the kept
    // rows not passed yet.
    int previous = -1;
    for (std::size_t at = 0; at <= kept.size(); ++at) {
        const int row = at < kept.size() ? kept[at].second : after;
        if (const int added = row - previous - 1; added > 0) {
            beginInsertRows({}, previous + 1, row - 1);
            m_split = row;
            m_restOffset = static_cast<int>(at);
            m_count += added;
            endInsertRows();
        }
        previous = row;
    }
}

void SnapshotListModel::showAll()
{
    m_split = std::numeric_limits<int>::max();
    m_head = m_rest = nullptr;
    m_restOffset = 0;
}

} // namespace kelvra
