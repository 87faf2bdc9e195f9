#pragma once

#include "feed_item.h"
#include "snapshot_list_model.h"

namespace kelvra {

// The feed items of one section of the snapshot, in the snapshot's order, optionally only the
// first few of them. The rows are the shared snapshot's own items: a preview of four touches
// four, whatever the snapshot holds.
class FeedItemListModel : public SnapshotListModel
{
    Q_OBJECT
    QML_ELEMENT
    // A SectionCatalog::Section.
    Q_PROPERTY(int section READ section WRITE setSection NOTIFY sectionChanged)
    // How many items to keep at most; negative (the default) keeps them all.
    Q_PROPERTY(int limit READ limit WRITE setLimit NOTIFY limitChanged)

public:
    enum Role {
        ItemIdRole = Qt::UserRole + 1,
        TitleRole,
        SubtitleRole,
        MetaRole, // the text, empty when absent
        HasMetaRole,
        BadgeRole, // the text, empty when absent
        HasBadgeRole,
        UnreadRole, // true only when unread is present and true
    };

    using SnapshotListModel::SnapshotListModel;

    int section() const { return m_section; }
    void setSection(int section);
    int limit() const { return m_limit; }
    void setLimit(int limit);

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void sectionChanged();
    void limitChanged();

protected:
    int rowsIn(const SharedSnapshot& snapshot) const override;
    std::string_view rowId(const SharedSnapshot& snapshot, int row) const override;
    bool rowsMatch(const SharedSnapshot& a, int rowA, const SharedSnapshot& b,
                   int rowB) const override;

private:
    const FeedItem& itemAt(const SharedSnapshot& snapshot, int row) const;

    int m_section = 0;
    int m_limit = -1;
};

} // namespace kelvra
