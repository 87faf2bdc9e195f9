#pragma once

#include <QObject>
#include <QtQmlIntegration/qqmlintegration.h>

namespace kelvra {

// An adaptive grid column: as many columns as fit side by side at the minimum width with the
// spacing between them, never fewer than one, sharing the available width equally.
class AdaptiveColumns : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal availableWidth READ availableWidth WRITE setAvailableWidth NOTIFY changed)
    Q_PROPERTY(qreal minimumWidth READ minimumWidth WRITE setMinimumWidth NOTIFY changed)
    Q_PROPERTY(qreal spacing READ spacing WRITE setSpacing NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(qreal cellWidth READ cellWidth NOTIFY changed)

public:
    using QObject::QObject;

    static int countFor(qreal availableWidth, qreal minimumWidth, qreal spacing);

    qreal availableWidth() const { return m_availableWidth; }
    void setAvailableWidth(qreal width);
    qreal minimumWidth() const { return m_minimumWidth; }
    void setMinimumWidth(qreal width);
    qreal spacing() const { return m_spacing; }
    void setSpacing(qreal spacing);

    int count() const { return countFor(m_availableWidth, m_minimumWidth, m_spacing); }
    // The width of one column; never negative.
    qreal cellWidth() const;

Q_SIGNALS:
    void changed();

private:
    void set(qreal& field, qreal value);

    qreal m_availableWidth = 0;
    qreal m_minimumWidth = 150;
    qreal m_spacing = 12;
};

} // namespace kelvra
