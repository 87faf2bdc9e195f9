#pragma once

// Finding what a screen shows: items by objectName, their text and their accessible name.

#include "accessible_controls.h"
#include "icon_catalog.h"
#include "key_activation.h"

#include <QAccessible>
#include <QList>
#include <QQuickItem>
#include <QQuickStyle>
#include <QString>

namespace kelvra {

// The app's style and icons, as main() sets them; once per process, before the first QML that
// uses the controls.
inline void prepareScreens()
{
    static const bool styled = [] {
        QQuickStyle::setStyle(QStringLiteral("Fusion"));
        return true;
    }();
    Q_UNUSED(styled);
    IconCatalog::useFallbackThemeIfNone();
    AccessibleControls::install();
    KeyActivation::install();
}

// Every item below root (depth first, in child order) whose objectName is name; delegates of
// views have no QObject parent, so this walks the item tree.
inline QList<QQuickItem*> findItems(QQuickItem* root, const QString& name)
{
    QList<QQuickItem*> found;
    if (!root)
        return found;
    for (QQuickItem* child : root->childItems()) {
        if (child->objectName() == name)
            found.append(child);
        found.append(findItems(child, name));
    }
    return found;
}

inline QQuickItem* findItem(QQuickItem* root, const QString& name)
{
    const QList<QQuickItem*> found = findItems(root, name);
    return found.isEmpty() ? nullptr : found.first();
}

// Only the items that are shown: visible themselves and all the way up.
inline QList<QQuickItem*> visibleItems(QList<QQuickItem*> items)
{
    items.removeIf([](QQuickItem* item) { return !item->isVisible(); });
    return items;
}

inline QString text(const QQuickItem* item)
{
    return item ? item->property("text").toString() : QStringLiteral("(no item)");
}

// What a screen reader hears as the item's name.
inline QString accessibleName(QQuickItem* item)
{
    QAccessibleInterface* accessible = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

} // namespace kelvra
