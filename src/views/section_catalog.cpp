#include "section_catalog.h"

#include <QCoreApplication>

namespace kelvra {

QList<int> SectionCatalog::allCases()
{
    QList<int> cases;
    for (AppSection section : AppSection::allCases())
        cases.append(section.value());
    return cases;
}

AppSection SectionCatalog::fromInt(int section)
{
    for (AppSection candidate : AppSection::allCases()) {
        if (candidate.value() == section)
            return candidate;
    }
    return AppSection::Status;
}

QString SectionCatalog::title(int section)
{
    return fromInt(section).title();
}

QString SectionCatalog::icon(int section)
{
    return QString::fromLatin1(fromInt(section).icon());
}

QString SectionCatalog::noun(int section)
{
    switch (fromInt(section).value()) {
    case AppSection::Status:
        return QCoreApplication::translate("SectionView", "Connection");
    case AppSection::Locations:
        return QCoreApplication::translate("SectionView", "Server");
    case AppSection::Devices:
        return QCoreApplication::translate("SectionView", "Device");
    case AppSection::Activity:
        return QCoreApplication::translate("SectionView", "Event");
    }
    return {};
}

QString SectionCatalog::emptyTitle(int section)
{
    return QCoreApplication::translate("SectionView", "No ") + noun(section) +
           QCoreApplication::translate("SectionView", "s yet");
}

QString SectionCatalog::emptyDescription(int section)
{
    // Lower case without regard to the locale, like the noun's capital.
    return QCoreApplication::translate("SectionView", "New ") + noun(section).toLower() +
           QCoreApplication::translate("SectionView", "s will appear here.");
}

} // namespace kelvra
