#pragma once

#include <QLocale>
#include <QString>

namespace kelvra {

// Shows the app's texts, and Qt's own, in the user's language. The app's translations are
// built into it as ":/i18n/kelvra-vpn_<language>.qm"; Qt's come from the system when it has
// them (Debian's qt6-translations-l10n).
class AppTranslator
{
public:
    // Loads the translations that best fit the locale's interface languages, in their order,
    // in place of any that an earlier call loaded; texts stay in English where no language
    // fits. Returns the language of the app's translation ("de"), or empty for English. Call
    // once the application object exists and before the first window.
    static QString install(const QLocale& locale = QLocale());
};

} // namespace kelvra
