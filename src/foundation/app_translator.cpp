#include "app_translator.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

#include <memory>

namespace kelvra {

namespace {

// One translator of the application: replaced by each load, owned by the application.
class Slot
{
public:
    bool load(const QLocale& locale, const QString& name, const QString& folder)
    {
        unload();
        auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
        if (!translator->load(locale, name, QStringLiteral("_"), folder))
            return false;
        QCoreApplication::installTranslator(translator.get());
        m_translator = translator.release();
        return true;
    }

    void unload() { delete m_translator.data(); } // which takes it out of the application

    QString language() const { return m_translator ? m_translator->language() : QString(); }

private:
    QPointer<QTranslator> m_translator;
};

} // namespace

QString AppTranslator::install(const QLocale& locale)
{
    static Slot app;
    static Slot qt;
    if (!app.load(locale, QStringLiteral("kelvra-vpn"), QStringLiteral(":/i18n"))) {
        qt.unload();
        return {};
    }
    // Qt's texts in the same language as ours, never in a second one.
    const QString language = app.language();
    qt.load(QLocale(language), QStringLiteral("qt"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    return language;
}

} // namespace kelvra
