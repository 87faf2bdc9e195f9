#include "settings_store.h"
#include "vpn_config.h"

#include "test_support.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

using namespace kelvra;
using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(kelvra::VPNConfig)

namespace QTest {
template <>
char* toString(const kelvra::VPNConfig& config)
{
    return qstrdup(config.toJson().constData());
}
} // namespace QTest

class TestVPNConfig : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void loadsWhatIsStored_data();
    void loadsWhatIsStored();
    void savesCompactBytesAndReadsThemBack();
    void isCompleteIgnoresOnlyBlanks_data();
    void isCompleteIgnoresOnlyBlanks();
    void theSettingsFileIsTheOwnersAlone();

private:
    TestHome m_home;
};

void TestVPNConfig::init()
{
    QFile::remove(SettingsStore().fileName());
}

void TestVPNConfig::loadsWhatIsStored_data()
{
    QTest::addColumn<QVariant>("stored"); // invalid: nothing stored
    QTest::addColumn<VPNConfig>("loaded");

    const VPNConfig none;
    QTest::newRow("nothing stored") << QVariant() << none;
    QTest::newRow("all three")
        << QVariant(QByteArray(R"({"server":"vpn.test","remoteID":"id","username":"alice"})"))
        << VPNConfig{u"vpn.test"_s, u"id"_s, u"alice"_s};
    QTest::newRow("members in another order and an extra one")
        << QVariant(QByteArray(R"({"username":"alice","extra":[1],"remoteID":"","server":"s"})"))
        << VPNConfig{u"s"_s, QString(), u"alice"_s};
    QTest::newRow("no remoteID") << QVariant(
                                        QByteArray(R"({"server":"vpn.test","username":"alice"})"))
                                 << none;
    QTest::newRow("snake case is not the stored form")
        << QVariant(QByteArray(R"({"server":"s","remote_i_d":"x","username":"u"})")) << none;
    QTest::newRow("a number") << QVariant(
                                     QByteArray(R"({"server":1,"remoteID":"","username":"u"})"))
                              << none;
    QTest::newRow("null") << QVariant(
                                 QByteArray(R"({"server":"s","remoteID":null,"username":"u"})"))
                          << none;
    QTest::newRow("not JSON") << QVariant(QByteArray("server=vpn.test")) << none;
    QTest::newRow("a text instead of bytes")
        << QVariant(uR"({"server":"vpn.test","remoteID":"","username":"alice"})"_s) << none;
}

void TestVPNConfig::loadsWhatIsStored()
{
    QFETCH(QVariant, stored);
    QFETCH(VPNConfig, loaded);

    if (stored.isValid()) {
        QSettings file(SettingsStore().fileName(), QSettings::NativeFormat);
        file.setValue(u"kelvraVPNConfig"_s, stored);
    }
    QCOMPARE(VPNConfig::load(), loaded);
    // Whatever was there stays there.
    QSettings file(SettingsStore().fileName(), QSettings::NativeFormat);
    QCOMPARE(file.value(u"kelvraVPNConfig"_s), stored);
}

void TestVPNConfig::savesCompactBytesAndReadsThemBack()
{
    const VPNConfig config{u"  vpn.test "_s, u"\u00e9 \"id\""_s, u"\talice\n"_s};
    QVERIFY(!config.save());

    QSettings file(SettingsStore().fileName(), QSettings::NativeFormat);
    const QVariant stored = file.value(u"kelvraVPNConfig"_s);
    QCOMPARE(stored.typeId(), QMetaType::QByteArray);
    const QByteArray expected = "{\"server\":\"  vpn.test \",\"remoteID\":\"\xc3\xa9 \\\"id\\\"\","
                                "\"username\":\"\\talice\\n\"}";
    QCOMPARE(stored.toByteArray(), expected);
    QCOMPARE(VPNConfig::load(), config);
}

void TestVPNConfig::isCompleteIgnoresOnlyBlanks_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("username");
    QTest::addColumn<bool>("complete");

    QTest::newRow("empty") << QString() << QString() << false;
    QTest::newRow("both given, no remote ID") << u"vpn.test"_s << u"alice"_s << true;
    QTest::newRow("server of spaces") << u"   "_s << u"alice"_s << false;
    QTest::newRow("user name of tabs") << u"vpn.test"_s << u"\t\t"_s << false;
    QTest::newRow("no-break and ideographic spaces") << u"\u00a0\u3000"_s << u"alice"_s << false;
    QTest::newRow("server a lone line break") << u"\n"_s << u"alice"_s << true;
    QTest::newRow("user name a carriage return") << u"vpn.test"_s << u"\r"_s << true;
    QTest::newRow("padded") << u" vpn.test "_s << u"\talice "_s << true;
}

void TestVPNConfig::isCompleteIgnoresOnlyBlanks()
{
    QFETCH(QString, server);
    QFETCH(QString, username);
    QFETCH(bool, complete);
    QCOMPARE((VPNConfig{server, QString(), username}.isComplete()), complete);
    QCOMPARE((VPNConfig{server, u"ignored"_s, username}.isComplete()), complete);
}

void TestVPNConfig::theSettingsFileIsTheOwnersAlone()
{
    // It names the server and the user; rewriting it keeps it private.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther;
    for (const QString& server : {u"first.test"_s, u"second.test"_s}) {
        QVERIFY(!(VPNConfig{server, QString(), u"alice"_s}.save()));
        const QFileInfo file(SettingsStore().fileName());
        QVERIFY(file.exists());
        QCOMPARE(file.permissions() & others, QFileDevice::Permissions());
        QVERIFY(file.permissions() & QFileDevice::ReadOwner);
    }
}

QTEST_GUILESS_MAIN(TestVPNConfig)
#include "test_vpn_config.moc"
