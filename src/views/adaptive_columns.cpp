/*
 * Works out how many equal columns fit a width, and how wide each is. Both results are computed on
 * reading; the setters only store inputs and announce changes.
 */
#include "adaptive_columns.h"

#include <algorithm>
#include <cmath>

namespace kelvra {

int AdaptiveColumns::countFor(qreal availableWidth, qreal minimumWidth, qreal spacing)
{
    if (minimumWidth + spacing <= 0 || availableWidth < minimumWidth)
        return 1;
    // n columns need n * minimum + (n - 1) * spacing.
    const qreal fitting = std::floor((availableWidth + spacing) / (minimumWidth + spacing));
    // Width 500, minimum 150 and spacing 12 give 512 / 162, so 3 columns, each (500 - 24) / 3
    // wide.
    return std::max(1, static_cast<int>(fitting));
}

qreal AdaptiveColumns::cellWidth() const
{
    const int columns = count();
    return std::max<qreal>(0, (m_availableWidth - (columns - 1) * m_spacing) / columns);
}

void AdaptiveColumns::set(qreal& field, qreal value)
{
    // An unchanged value emits nothing, sparing bindings needless updates.
    if (qFuzzyCompare(field, value))
        return;
    field = value;
    Q_EMIT changed();
}

void AdaptiveColumns::setAvailableWidth(qreal width)
{
    set(m_availableWidth, width);
}

void AdaptiveColumns::setMinimumWidth(qreal width)
{
    set(m_minimumWidth, width);
}

void AdaptiveColumns::setSpacing(qreal spacing)
{
    set(m_spacing, spacing);
}

} // namespace kelvra
