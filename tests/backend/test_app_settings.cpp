#include "app_settings.h"
#include "settings_store.h"

#include "read_only_directory.h"
#include "test_support.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSignalSpy>

using namespace kelvra;
using namespace Qt::StringLiterals;

namespace {

QString settingsFile()
{
    return SettingsStore().fileName();
}

// What another process would read from the file right now.
QVariant storedOnDisk()
{
    QSettings file(settingsFile(), QSettings::NativeFormat);
    return file.value(u"vpnBaseURL"_s);
}

} // namespace

class TestAppSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void defaultsWithoutWritingAnything();
    void keepsAStoredEmptyText();
    void writesEveryAssignmentAtOnce_data();
    void writesEveryAssignmentAtOnce();
    void livesUnderTheXdgConfigDirectory();
    void saysWhyAWriteFailedAndKeepsTheFile();

private:
    TestHome m_home;
};

void TestAppSettings::init()
{
    QFile::remove(settingsFile());
}

void TestAppSettings::defaultsWithoutWritingAnything()
{
    AppSettings settings;
    QCOMPARE(settings.baseURL(), u"http://127.0.0.1:8088"_s);
    QVERIFY(!storedOnDisk().isValid());
}

void TestAppSettings::keepsAStoredEmptyText()
{
    QVERIFY(!SettingsStore().setText(u"vpnBaseURL"_s, QString()));
    QCOMPARE(AppSettings().baseURL(), QString());
}

void TestAppSettings::writesEveryAssignmentAtOnce_data()
{
    QTest::addColumn<QString>("value");

    QTest::newRow("untrimmed") << u"  http://example.test:9000/base/ \n"_s;
    QTest::newRow("comma") << u"http://example.test/a,b"_s; // an INI file would make a list of it
    QTest::newRow("empty") << QString();
    QTest::newRow("default") << u"http://127.0.0.1:8088"_s;
}

void TestAppSettings::writesEveryAssignmentAtOnce()
{
    QFETCH(QString, value);

    AppSettings settings;
    QSignalSpy changed(&settings, &AppSettings::baseURLChanged);
    settings.setBaseURL(value);
    settings.setBaseURL(value); // the same value again still notifies
    QCOMPARE(changed.count(), 2);
    QCOMPARE(settings.baseURL(), value);
    QCOMPARE(storedOnDisk().toString(), value);
    QCOMPARE(AppSettings().baseURL(), value);
}

void TestAppSettings::livesUnderTheXdgConfigDirectory()
{
    QCOMPARE(settingsFile(),
             qEnvironmentVariable("XDG_CONFIG_HOME") + u"/Kelvra/kelvra-vpn.conf"_s);
}

void TestAppSettings::saysWhyAWriteFailedAndKeepsTheFile()
{
    AppSettings settings;
    settings.setBaseURL(u"http://kept.example"_s);
    QCOMPARE(settings.saveError(), QString());
    const auto onDisk = [] {
        QFile file(settingsFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray before = onDisk();
    QVERIFY(before.contains("kept.example"));

    QSignalSpy failed(&settings, &AppSettings::saveErrorChanged);
    {
        const ReadOnlyDirectory locked(QFileInfo(settingsFile()).absolutePath());
        settings.setBaseURL(u"http://typed.example"_s);
        settings.setBaseURL(u"http://typed.example/more"_s);
        // The typed value is in force, the reason is there to show, and the file is untouched.
        QCOMPARE(settings.baseURL(), u"http://typed.example/more"_s);
        QCOMPARE(
            settings.saveError(),
            u"the settings file %1 cannot be written (Permission denied)"_s.arg(settingsFile()));
        QCOMPARE(failed.count(), 1);
        QCOMPARE(onDisk(), before);
    }

    // Once the folder takes writes again, the next one succeeds and the reason goes.
    settings.setBaseURL(u"http://later.example"_s);
    QCOMPARE(settings.saveError(), QString());
    QCOMPARE(failed.count(), 2);
    QCOMPARE(storedOnDisk().toString(), u"http://later.example"_s);
}

QTEST_GUILESS_MAIN(TestAppSettings)
#include "test_app_settings.moc"
