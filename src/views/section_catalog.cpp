/*
 * Turns a section number, the form in which QML holds a section, into the section and its texts.
 * The text methods first pass their number through fromInt(), so they accept any integer and agree
 * on which section it means.
 */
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

// Compares with the known cases instead of casting, so no section is made from a number outside
// them: if 99 matches none, the result is Status, and title(99) is the title of Status.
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

// Whole sentences, one per section, so that a translation can inflect and order each.
QString SectionCatalog::emptyTitle(int section)
{
    switch (fromInt(section).value()) {
    case AppSection::Status:
        return QCoreApplication::translate("SectionView", "No Connections yet");
    case AppSection::Locations:
        return QCoreApplication::translate("SectionView", "No Servers yet");
    case AppSection::Devices:
        return QCoreApplication::translate("SectionView", "No Devices yet");
    case AppSection::Activity:
        return QCoreApplication::translate("SectionView", "No Events yet");
    }
    // The cases named above have returned by here; only a value outside them would get this empty
    // text.
    return {};
}

QString SectionCatalog::emptyDescription(int section)
{
    switch (fromInt(section).value()) {
    case AppSection::Status:
        return QCoreApplication::translate("SectionView", "New connections will appear here.");
    case AppSection::Locations:
        return QCoreApplication::translate("SectionView", "New servers will appear here.");
    case AppSection::Devices:
        return QCoreApplication::translate("SectionView", "New devices will appear here.");
    case AppSection::Activity:
        return QCoreApplication::translate("SectionView", "New events will appear here.");
    }
    return {};
}

} // namespace kelvra
