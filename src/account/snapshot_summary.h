#pragma once

#include "app_snapshot.h"

#include <QMetaType>
#include <QString>
#include <QtQmlIntegration/qqmlintegration.h>

namespace kelvra {

// What the screens' QML reads of the snapshot on show: its texts, copied out. A script value
// can outlive the snapshot it was read from until the script engine collects it, so it must
// hold nothing of the snapshot itself; the lists come from the list models.
struct SnapshotSummary
{
    Q_GADGET
    QML_VALUE_TYPE(snapshotSummary)
    QML_UNCREATABLE("Snapshots come from the view model.")
    Q_PROPERTY(QString ownerName MEMBER ownerName CONSTANT)
    Q_PROPERTY(QString headline MEMBER headline CONSTANT)

public:
    QString ownerName;
    QString headline;

    static SnapshotSummary of(const AppSnapshot& snapshot)
    {
        return {QString::fromStdString(snapshot.ownerName),
                QString::fromStdString(snapshot.headline)};
    }
};

} // namespace kelvra

Q_DECLARE_METATYPE(kelvra::SnapshotSummary)
