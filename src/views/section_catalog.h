#pragma once

#include "app_section.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQmlIntegration/qqmlintegration.h>

namespace kelvra {

// The feed sections as the screens see them: a section is the number of its AppSection case,
// and every text about it comes from here.
class SectionCatalog : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Sections)
    QML_SINGLETON
    Q_PROPERTY(QList<int> allCases READ allCases CONSTANT)

public:
    enum Section {
        Status = AppSection::Status,
        Locations = AppSection::Locations,
        Devices = AppSection::Devices,
        Activity = AppSection::Activity,
    };
    Q_ENUM(Section)

    using QObject::QObject;

    // AppSection::allCases(), in its order.
    static QList<int> allCases();

    Q_INVOKABLE static QString title(int section);
    Q_INVOKABLE static QString icon(int section);
    // The section screen's empty state: "No Connections yet", "New connections will appear
    // here.", and so on.
    Q_INVOKABLE static QString emptyTitle(int section);
    Q_INVOKABLE static QString emptyDescription(int section);

    // The section for a number; Status for one that names none.
    static AppSection fromInt(int section);
};

} // namespace kelvra
