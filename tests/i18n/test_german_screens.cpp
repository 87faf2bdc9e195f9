// The main window in German, as a German user starts it: every text it shows must be German
// (or data), every text the code asks Qt to translate must have a German translation under
// the context it asks with, and no German text may be cut off. With KELVRA_SCREENSHOT_DIR set
// (the run under Xvfb) each screen is also saved as a picture.

#include "views/window_fixture.h"

#include "app_translator.h"
#include "demo_data.h"
#include "section_catalog.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QQmlExtensionPlugin>
#include <QRegularExpression>
#include <QSet>
#include <QTranslator>
#include <QXmlStreamReader>

Q_IMPORT_QML_PLUGIN(KelvraPlugin)

using namespace kelvra;
using namespace Qt::StringLiterals;

namespace {

// Asked first by QCoreApplication::translate(); notes what was asked and lets the real
// translators answer.
class AskedTexts : public QTranslator
{
public:
    QString translate(const char* context, const char* source, const char* disambiguation,
                      int n) const override
    {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        if (source && *source)
            asked.insert({QByteArray(context), QByteArray(source)});
        return {};
    }
    bool isEmpty() const override { return false; }

    mutable QSet<std::pair<QByteArray, QByteArray>> asked;
};

// An English source text of the translation file, as a pattern that also matches it with its
// arguments filled in.
QRegularExpression sourcePattern(const QString& source)
{
    // escape() writes a placeholder as \%1 (or \%n where it stands for a count).
    QString pattern = QRegularExpression::escape(source);
    pattern.replace(QRegularExpression(uR"(\\%[0-9n])"_s), u".+"_s);
    return QRegularExpression(u"\\A"_s + pattern + u"\\z"_s);
}

// Every text item shown in the window, depth first.
void shownTexts(QQuickItem* item, QList<QQuickItem*>& texts)
{
    if (!item->isVisible() || item->opacity() <= 0)
        return;
    if (item->inherits("QQuickText") && !item->property("text").toString().isEmpty())
        texts.append(item);
    for (QQuickItem* child : item->childItems())
        shownTexts(child, texts);
}

} // namespace

class GermanScreens : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void eachScreen_data();
    void eachScreen();
    void languageOfLocale_data();
    void languageOfLocale();

private:
    TestHome m_home;
    // The English texts whose German differs, as patterns.
    QList<QRegularExpression> m_english;
    // The sample snapshot's texts, which are data and shown as they are.
    QSet<QString> m_sample;
    AskedTexts m_asked;
    QTranslator m_german;
};

void GermanScreens::initTestCase()
{
    QCOMPARE(AppTranslator::install(QLocale(u"de_DE"_s)), u"de"_s);
    QVERIFY(QCoreApplication::installTranslator(&m_asked));
    QVERIFY(m_german.load(u":/i18n/kelvra-vpn_de.qm"_s));

    QFile ts(QStringLiteral(KELVRA_GERMAN_TS));
    QVERIFY2(ts.open(QIODevice::ReadOnly), qPrintable(ts.fileName()));
    QXmlStreamReader xml(&ts);
    QString source;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"source") {
            source = xml.readElementText();
        } else if (xml.name() == u"translation") {
            // A text with a count has its forms as child elements.
            const QString german = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            if (german != source)
                m_english.append(sourcePattern(source));
        }
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QVERIFY(m_english.size() > 50);

    const AppSnapshot sample = DemoData::snapshot();
    const auto add = [this](std::string_view text) {
        const QString shown = QString::fromUtf8(text.data(), qsizetype(text.size()));
        m_sample.insert(shown);
        m_sample.insert(shown.toUpper());
    };
    add(sample.headline);
    for (const Metric& metric : sample.metrics) {
        add(metric.label);
        add(metric.value);
        add(metric.detail.value_or(std::string()));
    }
    for (const FeedItem& item : sample.items) {
        add(sample.text(item.title));
        add(sample.text(item.subtitle));
        add(sample.text(item.meta).value_or(std::string_view()));
        add(sample.text(item.badge).value_or(std::string_view()));
    }
}

void GermanScreens::eachScreen_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("section");
    QTest::addColumn<bool>("unreadable");
    QTest::addColumn<QStringList>("expected");

    // Offline because the snapshot cannot be read (the reader's own message shows), with an
    // update on offer: every row of the settings screen shows, and both banners.
    QTest::newRow("settings") << u"settings"_s << 0 << true
                              << QStringList{u"Einstellungen"_s, u"v1.4.0 herunterladen"_s,
                                             u"Offline (Beispieldaten)"_s};
    QTest::newRow("dashboard") << u"dashboard"_s << 0 << true
                               << QStringList{u"Aktualisierung verfügbar – v1.4.0"_s,
                                              u"Herunterladen"_s};
    // With a profile and the last error a failed connect left.
    QTest::newRow("connection") << u"connection"_s << 0 << false
                                << QStringList{u"Profil speichern"_s, u"Letzter Fehler"_s,
                                               u"Entfernte ID (optional)"_s};
    // An empty section.
    QTest::newRow("section") << u"section"_s << int(SectionCatalog::Devices) << false
                             << QStringList{u"Noch keine Geräte"_s,
                                            u"Neue Geräte erscheinen hier."_s};
}

void GermanScreens::eachScreen()
{
    QFETCH(QString, page);
    QFETCH(int, section);
    QFETCH(bool, unreadable);
    QFETCH(QStringList, expected);

    WindowFixture fixture;
    fixture.backend.setSnapshot(unreadable ? QByteArray(R"({"owner_name": 5})")
                                           : SnapshotDocument().json());
    fixture.backend.setRoute(WindowFixture::feedPath, 200,
                             R"({"version":"1.4.0","notes":"Schnellere Verbindungen.",)"
                             R"("download_url":"https://kelvra.net/download"})");
    fixture.vpn.setConfig(VPNConfig{u"vpn.kelvra.net"_s, QString(), u"alex"_s});
    fixture.vpnService.currentState = TunnelState::disconnected;
    // NetworkManager's reason for a refused login.
    Q_EMIT fixture.vpnService.failed(ScriptedTunnelService::reason(10));

    m_asked.asked.clear();
    QQuickWindow* window = fixture.open();
    QVERIFY(window);
    QCOMPARE(fixture.viewModel.isOffline(), unreadable);
    QVERIFY(WindowFixture::show(window, page, section));
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTest::qWait(50);

    QList<QQuickItem*> texts;
    shownTexts(window->contentItem(), texts);
    QStringList shown;
    for (QQuickItem* item : std::as_const(texts)) {
        const QString text = item->property("text").toString();
        shown.append(text);
        for (const QRegularExpression& english : std::as_const(m_english))
            QVERIFY2(m_sample.contains(text) || !english.match(text).hasMatch(),
                     qPrintable(u"English: "_s + text));
        QVERIFY2(!item->property("truncated").toBool(), qPrintable(u"cut short: "_s + text));
        const qreal width = item->property("contentWidth").toReal();
        QVERIFY2(
            width <= item->width() + 1,
            qPrintable(
                u"wider than its place (%1 > %2): %3"_s.arg(width).arg(item->width()).arg(text)));
        const QRectF onScreen = item->mapRectToScene(QRectF(0, 0, item->width(), 1));
        QVERIFY2(onScreen.left() >= -1 && onScreen.right() <= window->width() + 1,
                 qPrintable(u"outside the window: "_s + text));
    }
    for (const QString& text : std::as_const(expected))
        QVERIFY2(shown.contains(text),
                 qPrintable(text + u" is not shown in: "_s + shown.join(u" | "_s)));

    // Every text the screens and the code behind them asked for has its German translation
    // under the context it was asked with; Qt's own contexts start with a Q.
    for (const auto& [context, source] : std::as_const(m_asked.asked)) {
        if (context.startsWith('Q'))
            continue;
        QVERIFY2(!m_german.translate(context, source).isEmpty(),
                 qPrintable(u"no German for \"%1\" in %2"_s.arg(QString::fromUtf8(source),
                                                                QString::fromUtf8(context))));
    }

    const QString dir = qEnvironmentVariable("KELVRA_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        QVERIFY(QDir().mkpath(dir));
        const QImage image = window->grabWindow();
        const QString file =
            QDir(dir).filePath(u"de-"_s + QString::fromLatin1(QTest::currentDataTag()) + u".png"_s);
        QVERIFY2(image.save(file), qPrintable(file));
    }
}

void GermanScreens::languageOfLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("settings");

    QTest::newRow("German") << u"de_DE"_s << u"de"_s << u"Einstellungen"_s;
    QTest::newRow("Austrian German") << u"de_AT"_s << u"de"_s << u"Einstellungen"_s;
    QTest::newRow("Swiss German") << u"de_CH"_s << u"de"_s << u"Einstellungen"_s;
    QTest::newRow("English") << u"en_US"_s << QString() << u"Settings"_s;
    QTest::newRow("French, not translated") << u"fr_FR"_s << QString() << u"Settings"_s;
    QTest::newRow("C") << u"C"_s << QString() << u"Settings"_s;
}

void GermanScreens::languageOfLocale()
{
    QFETCH(QString, locale);
    QFETCH(QString, language);
    QFETCH(QString, settings);

    QCOMPARE(AppTranslator::install(QLocale(locale)), language);
    QCOMPARE(QCoreApplication::translate("RootView", "Settings"), settings);
    // An earlier German load is gone, not merely outranked.
    QCOMPARE(QCoreApplication::translate("kelvra::VPNController", "Connected"),
             language.isEmpty() ? u"Connected"_s : u"Verbunden"_s);
}

QTEST_MAIN(GermanScreens)
#include "test_german_screens.moc"
