#include "app_settings.h"
#include "settings_store.h"

#include "read_only_directory.h"
#include "test_support.h"

#include <QDir>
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
    void replacesWhatStandsAtThePath_data();
    void replacesWhatStandsAtThePath();
    void leavesAValueItCannotReadInTheFile();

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

void TestAppSettings::replacesWhatStandsAtThePath_data()
{
    QTest::addColumn<QString>("standing"); // what is at the path before the first write

    QTest::newRow("nothing") << u"nothing"_s;
    QTest::newRow("a file readable by all") << u"file"_s;
    QTest::newRow("a link to nothing") << u"dangling link"_s;
    QTest::newRow("a link to a file") << u"link"_s;
}

// The settings file becomes a file of the user's alone, 0600, and a link at its place is
// replaced by it: what the link points to is neither made nor changed.
void TestAppSettings::replacesWhatStandsAtThePath()
{
    QFETCH(QString, standing);
    const QString path = settingsFile();
    const QString target = QFileInfo(path).absolutePath() + u"/elsewhere.conf"_s;
    QFile::remove(target);
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    const QByteArray elsewhere = "[General]\nvpnBaseURL=http://elsewhere.example\n";
    if (standing == u"file" || standing == u"link") {
        QFile file(standing == u"file" ? path : target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(elsewhere);
        file.close();
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                    QFile::ReadOther));
    }
    if (standing.contains(u"link"))
        QVERIFY(QFile::link(target, path));

    AppSettings settings;
    settings.setBaseURL(u"http://written.example"_s);
    QCOMPARE(settings.saveError(), QString());
    const QFileInfo written(path);
    QVERIFY(!written.isSymLink());
    QVERIFY(written.isFile());
    const QFile::Permissions anyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                      QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    QCOMPARE(written.permissions() & anyone, QFile::ReadOwner | QFile::WriteOwner);
    QCOMPARE(storedOnDisk().toString(), u"http://written.example"_s);
    QCOMPARE(AppSettings().baseURL(), u"http://written.example"_s);
    if (standing == u"dangling link")
        QVERIFY(!QFileInfo::exists(target));
    if (standing == u"link") {
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), elsewhere);
    }
    QFile::remove(target);
}

// A value typed into the file by hand that QSettings cannot read counts as not there, and a
// write of another key leaves it in the file as it was typed.
void TestAppSettings::leavesAValueItCannotReadInTheFile()
{
    const QString path = settingsFile();
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    const QByteArray typed = "vpnBaseURL=@Variant(junk)";
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[General]\n" + typed + "\n\n[kelvraVPNConnection]\nuuid=kept\n");
    }
    QCOMPARE(SettingsStore().text(u"vpnBaseURL"_s), std::nullopt);
    QCOMPARE(AppSettings().baseURL(), u"http://127.0.0.1:8088"_s);

    QCOMPARE(SettingsStore().setText(u"toldAboutTray"_s, u"true"_s), std::nullopt);
    QCOMPARE(SettingsStore().setText(u"kelvraVPNConnection/user"_s, u"ada"_s), std::nullopt);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY2(text.contains(typed + "\n"), text.constData());
    QCOMPARE(SettingsStore().text(u"toldAboutTray"_s), u"true"_s);
    QCOMPARE(SettingsStore().text(u"kelvraVPNConnection/uuid"_s), u"kept"_s);
    QCOMPARE(SettingsStore().text(u"kelvraVPNConnection/user"_s), u"ada"_s);
}

QTEST_GUILESS_MAIN(TestAppSettings)
#include "test_app_settings.moc"
