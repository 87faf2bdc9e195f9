#pragma once

#include "app_view_model.h"
#include "shared_snapshot.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQmlIntegration/qqmlintegration.h>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvra {

// A list model over part of the view model's snapshot. It holds the published snapshot itself
// (shared, never copied) and shows its rows where they are. When the view model publishes
// another snapshot, rows that keep their id and their order stay (with dataChanged when what
// they show changed), and only the others are removed and inserted, so views keep their
// delegates and their place. It is empty without a view model. Subclasses say which rows.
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

    int count() const { return m_count; }
    int rowCount(const QModelIndex& parent = {}) const override;

    // Until QML has set every property, nothing is filled, so a large snapshot is walked once.
    void classBegin() override { m_building = true; }
    void componentComplete() override;

Q_SIGNALS:
    void viewModelChanged();
    void countChanged();

protected:
    // How many rows this model shows of a snapshot.
    virtual int rowsIn(const SharedSnapshot& snapshot) const = 0;
    // The identity of a row of a snapshot.
    virtual std::string_view rowId(const SharedSnapshot& snapshot, int row) const = 0;
    // Whether a row of one snapshot shows exactly what a row of another does.
    virtual bool rowsMatch(const SharedSnapshot& a, int rowA, const SharedSnapshot& b,
                           int rowB) const = 0;

    // A count of rows as a model can have them.
    static int rowsFor(std::size_t count)
    {
        return static_cast<int>(std::min<std::size_t>(count, std::numeric_limits<int>::max()));
    }

    // The snapshot on show, and which of its rows a row of this model is.
    const SharedSnapshot& shown() const { return m_shown; }
    int shownRow(int row) const
    {
        if (row < m_split)
            return m_head ? (*m_head)[static_cast<std::size_t>(row)] : row;
        const int at = row - m_split + m_restOffset;
        return m_rest ? (*m_rest)[static_cast<std::size_t>(at)] : at;
    }

    // Brings the rows up to date with the view model's snapshot and this model's settings.
    void refill();
    // Removes every row. For a change of settings after which the rows of a snapshot are
    // other ones: clear, change, refill.
    void clearRows();

private:
    // The rows that stay from one snapshot to the next, as (row before, row after), both
    // ascending.
    std::vector<std::pair<int, int>> keptRows(const SharedSnapshot& last, int before,
                                              const SharedSnapshot& next, int after) const;
    // Removes every row but the kept ones (keptRows: their rows before), old snapshot on show.
    void removeAllBut(const std::vector<std::pair<int, int>>& kept,
                      const std::vector<int>& keptRows);
    // Inserts the new rows around the kept ones, new snapshot on show.
    void insertAround(const std::vector<std::pair<int, int>>& kept, int after);
    void showAll();

    QPointer<AppViewModel> m_viewModel;
    QMetaObject::Connection m_connection;
    SharedSnapshot m_shown;
    int m_count = 0;
    // Which row of m_shown each row is. Rows before m_split go through m_head (or are the same
    // row when it is null), the rest through m_rest from m_restOffset on. Only while rows are
    // being replaced is it anything but the same row.
    int m_split = std::numeric_limits<int>::max();
    const std::vector<int>* m_head = nullptr;
    const std::vector<int>* m_rest = nullptr;
    int m_restOffset = 0;
    bool m_building = false;
};

} // namespace kelvra
