#include "feed_item_list_model.h"

#include "section_catalog.h"

namespace kelvra {

namespace {

QString text(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

} // namespace

void FeedItemListModel::setSection(int section)
{
    if (m_section == section)
        return;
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

void FeedItemListModel::fill(const AppSnapshot& snapshot)
{
    const AppSection section = SectionCatalog::fromInt(m_section);
    m_items = m_limit < 0 ? section.items(snapshot)
                          : section.items(snapshot, static_cast<std::size_t>(m_limit));
}

int FeedItemListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_items.size());
}

QVariant FeedItemListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const FeedItem& item = m_items[static_cast<std::size_t>(index.row())];
    switch (role) {
    case ItemIdRole:
        return text(item.id);
    case Qt::DisplayRole:
    case TitleRole:
        return text(item.title);
    case SubtitleRole:
        return text(item.subtitle);
    case MetaRole:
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
