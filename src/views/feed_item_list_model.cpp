/*
 * Supplies a SnapshotListModel with the feed items of one section. rowsIn(), rowId() and
 * rowsMatch() answer for whichever snapshot they are given, while data() reads the one that
 * shown() returns. Items are reached through itemAt(), which goes from a row to an index to the
 * item. Both setters store and signal the new value before they call refill().
 */
#include "feed_item_list_model.h"

#include "section_catalog.h"

#include <algorithm>

namespace kelvra {

void FeedItemListModel::setSection(int section)
{
    if (m_section == section)
        return;
    // Called while m_section still names the old section, because itemAt() looks rows up by
    // m_section.
    clearRows();
    m_section = section;
    Q_EMIT sectionChanged();
    refill();
}

void FeedItemListModel::setLimit(int limit)
{
    if (m_limit == limit)
        return;
    m_limit = limit;
    Q_EMIT limitChanged();
    refill();
}

int FeedItemListModel::rowsIn(const SharedSnapshot& snapshot) const
{
    const std::size_t rows = snapshot.sectionItems(SectionCatalog::fromInt(m_section)).size();
    // With 10 items, a limit of 4 counts 4 rows, while 25 or -1 counts all 10.
    return rowsFor(m_limit < 0 ? rows : std::min(rows, static_cast<std::size_t>(m_limit)));
}

const FeedItem& FeedItemListModel::itemAt(const SharedSnapshot& snapshot, int row) const
{
    // The section holds indices into the snapshot's items. The row is not checked here, and the
    // reference returned is good only as long as the snapshot.
    const std::span<const std::size_t> rows =
        snapshot.sectionItems(SectionCatalog::fromInt(m_section));
    return snapshot->items[rows[static_cast<std::size_t>(row)]];
}

std::string_view FeedItemListModel::rowId(const SharedSnapshot& snapshot, int row) const
{
    // A view, not a copy: use it only while the snapshot lives.
    return snapshot->text(itemAt(snapshot, row).id);
}

bool FeedItemListModel::rowsMatch(const SharedSnapshot& a, int rowA, const SharedSnapshot& b,
                                  int rowB) const
{
    const FeedItem& x = itemAt(a, rowA);
    const FeedItem& y = itemAt(b, rowB);
    if (&x == &y)
        return true;
    // Texts are compared by content: two snapshots keep theirs apart.
    const AppSnapshot& p = *a;
    const AppSnapshot& q = *b;
    // An absent unread equals false, as UnreadRole shows both alike. The id is not compared here.
    return p.text(x.title) == q.text(y.title) && p.text(x.subtitle) == q.text(y.subtitle) &&
           p.text(x.meta) == q.text(y.meta) && p.text(x.badge) == q.text(y.badge) &&
           x.unread.value_or(false) == y.unread.value_or(false);
}

QVariant FeedItemListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const SharedSnapshot& snapshot = shown();
    // itemAt() takes a row of the snapshot, so the view's row goes through shownRow() first.
    const FeedItem& item = itemAt(snapshot, shownRow(index.row()));
    const auto text = [&snapshot](TextRef ref) {
        return snapshot->displayed(ref);
    };
    switch (role) {
    case ItemIdRole:
        return text(item.id);
    case Qt::DisplayRole:
    case TitleRole:
        return text(item.title);
    case SubtitleRole:
        return text(item.subtitle);
    case MetaRole:
        // An absent text and an empty one look the same here; HasMetaRole tells them apart.
        return item.meta ? text(*item.meta) : QString();
    case HasMetaRole:
        return item.meta.has_value();
    case BadgeRole:
        return item.badge ? text(*item.badge) : QString();
    case HasBadgeRole:
        return item.badge.has_value();
    case UnreadRole:
        return item.unread.value_or(false);
    }
    return {};
}

QHash<int, QByteArray> FeedItemListModel::roleNames() const
{
    return {
        {ItemIdRole, "itemId"},     {TitleRole, "title"},     {SubtitleRole, "subtitle"},
        {MetaRole, "meta"},         {HasMetaRole, "hasMeta"}, {BadgeRole, "badge"},
        {HasBadgeRole, "hasBadge"}, {UnreadRole, "unread"},
    };
}

} // namespace kelvra
