/*
 * Holds VPNConfig to its stored form and its rules: what load() accepts from the settings file,
 * what save() writes there, and what isComplete() and problems() say of typed values. The settings
 * file is the state these tests share, so init() removes it before each row. Stored forms are
 * written and read with QSettings directly, past VPNConfig, so that an error made alike in saving
 * and loading would still show. save() and saveDisconnectOnSleep() return something that tests
 * false on success, hence the negated checks.
 */
#include "settings_store.h"
#include "vpn_config.h"

#include "test_support.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

using namespace kelvra;
using namespace Qt::StringLiterals;

// Lets a VPNConfig be a table column and be fetched in a test body. The macro specialises a Qt
// template, so it has to stand outside the namespaces and name the type in full.
Q_DECLARE_METATYPE(kelvra::VPNConfig)

namespace QTest {
// QCOMPARE prints both values through this when they differ, and frees the text with delete[];
// qstrdup() allocates it to match. The JSON bytes are a temporary, so their text has to be copied
// before the return.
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
    void theSleepSettingIsOffUnlessStoredOn_data();
    void theSleepSettingIsOffUnlessStoredOn();
    void isCompleteIgnoresOnlyBlanks_data();
    void isCompleteIgnoresOnlyBlanks();
    void theSettingsFileIsTheOwnersAlone();
    void saysWhatIsWrongWithEachField_data();
    void saysWhatIsWrongWithEachField();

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
    // One missing member costs the whole profile: server and user name are good here, yet the
    // result is the empty config. An extra member or another order, as in the row above, does no
    // harm, and an empty remoteID counts as present.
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
    // The same JSON as text is refused. QSettings marks a byte array in the file, so the type
    // survives the round trip and load() can tell the two apart.
    QTest::newRow("a text instead of bytes")
        << QVariant(uR"({"server":"vpn.test","remoteID":"","username":"alice"})"_s) << none;
}

void TestVPNConfig::loadsWhatIsStored()
{
    QFETCH(QVariant, stored);
    QFETCH(VPNConfig, loaded);

    // The block matters: the QSettings object writes its change out when it is destroyed, which
    // has to happen before load() looks at the file.
    if (stored.isValid()) {
        QSettings file(SettingsStore().fileName(), QSettings::NativeFormat);
        file.setValue(u"kelvraVPNConfig"_s, stored);
    }
    QCOMPARE(VPNConfig::load(), loaded);
    // Whatever was there stays there.
    QSettings file(SettingsStore().fileName(), QSettings::NativeFormat);
    // With nothing stored, value() returns an invalid QVariant, equal to the one in the row, so
    // this also shows that load() leaves no default behind.
    QCOMPARE(file.value(u"kelvraVPNConfig"_s), stored);
}

void TestVPNConfig::savesCompactBytesAndReadsThemBack()
{
    // Blanks, a quote, a tab, a line break and a letter outside ASCII: saving must neither trim
    // nor lose them.
    const VPNConfig config{u"  vpn.test "_s, u"\u00e9 \"id\""_s, u"\talice\n"_s};
    QVERIFY(!config.save());

    QSettings file(SettingsStore().fileName(), QSettings::NativeFormat);
    const QVariant stored = file.value(u"kelvraVPNConfig"_s);
    // Checked first because toByteArray() would convert a text too and hide a wrong type.
    QCOMPARE(stored.typeId(), QMetaType::QByteArray);
    // Members in the order server, remoteID, username with no space between them; é is two UTF-8
    // bytes, while the quote, the tab and the line break are JSON escapes.
    const QByteArray expected = "{\"server\":\"  vpn.test \",\"remoteID\":\"\xc3\xa9 \\\"id\\\"\","
                                "\"username\":\"\\talice\\n\"}";
    QCOMPARE(stored.toByteArray(), expected);
    QCOMPARE(VPNConfig::load(), config);
}

void TestVPNConfig::theSleepSettingIsOffUnlessStoredOn_data()
{
    QTest::addColumn<QVariant>("stored"); // invalid: nothing stored
    QTest::addColumn<bool>("on");
    QTest::newRow("nothing stored") << QVariant() << false;
    QTest::newRow("true") << QVariant(u"true"_s) << true;
    QTest::newRow("false") << QVariant(u"false"_s) << false;
    QTest::newRow("another word") << QVariant(u"yes"_s) << false;
    QTest::newRow("bytes, not text") << QVariant(QByteArray("true")) << false;
}

void TestVPNConfig::theSleepSettingIsOffUnlessStoredOn()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, on);
    if (stored.isValid()) {
        QSettings file(SettingsStore().fileName(), QSettings::NativeFormat);
        file.setValue(u"kelvraVPNDisconnectOnSleep"_s, stored);
    }
    QCOMPARE(VPNConfig::loadDisconnectOnSleep(), on);
    // Written as the text it is read back from, beside the profile, which it leaves alone.
    const VPNConfig profile{u"vpn.test"_s, QString(), u"alice"_s};
    QVERIFY(!profile.save());
    // The opposite of the loaded value is written, so the check after it cannot pass on what was
    // there: stored "true" loads as on, is saved as off and must read back as off.
    QVERIFY(!VPNConfig::saveDisconnectOnSleep(!on));
    QCOMPARE(VPNConfig::loadDisconnectOnSleep(), !on);
    QCOMPARE(VPNConfig::load(), profile);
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
    // Line breaks are not blanks here, so a lone one makes the field count as filled in.
    // problems() is what objects to control characters and line breaks.
    QTest::newRow("server a lone line break") << u"\n"_s << u"alice"_s << true;
    QTest::newRow("user name a carriage return") << u"vpn.test"_s << u"\r"_s << true;
    QTest::newRow("padded") << u" vpn.test "_s << u"\talice "_s << true;
}

void TestVPNConfig::isCompleteIgnoresOnlyBlanks()
{
    QFETCH(QString, server);
    QFETCH(QString, username);
    QFETCH(bool, complete);
    // Run with and without a remote ID, since that field must not matter. The extra parentheses
    // keep the commas in the braces from splitting the macro's arguments.
    QCOMPARE((VPNConfig{server, QString(), username}.isComplete()), complete);
    QCOMPARE((VPNConfig{server, u"ignored"_s, username}.isComplete()), complete);
}

void TestVPNConfig::theSettingsFileIsTheOwnersAlone()
{
    // It names the server and the user; rewriting it keeps it private.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther;
    // init() has removed the file, so the first round creates it and the second rewrites it.
    for (const QString& server : {u"first.test"_s, u"second.test"_s}) {
        QVERIFY(!(VPNConfig{server, QString(), u"alice"_s}.save()));
        const QFileInfo file(SettingsStore().fileName());
        QVERIFY(file.exists());
        QCOMPARE(file.permissions() & others, QFileDevice::Permissions());
        QVERIFY(file.permissions() & QFileDevice::ReadOwner);
    }
}

void TestVPNConfig::saysWhatIsWrongWithEachField_data()
{
    QTest::addColumn<VPNConfig>("config");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("remoteID");
    QTest::addColumn<QString>("username");

    const QString ok;
    const QString spaces = u"The server address must not contain spaces."_s;
    const QString serverControl =
        u"The server address must not contain control characters or line breaks."_s;
    const QString notHost = u"The server address is not a valid host name or IP address."_s;
    const QString url =
        u"Enter only the server's host name or IP address, without http:// or a path."_s;
    const QString userControl =
        u"The user name must not contain control characters or line breaks."_s;
    const auto config = [](const QString& server, const QString& remoteID = {},
                           const QString& username = u"alice"_s) {
        return VPNConfig{server, remoteID, username};
    };
    QTest::newRow("host name") << config(u"vpn.example.net"_s) << ok << ok << ok;
    QTest::newRow("host name with a final dot") << config(u"vpn.example.net."_s) << ok << ok << ok;
    QTest::newRow("internationalised host") << config(u"vpn.bücher.example"_s) << ok << ok << ok;
    QTest::newRow("IPv4") << config(u"198.51.100.7"_s) << ok << ok << ok;
    QTest::newRow("IPv6") << config(u"2001:db8::1"_s, u"2001:db8::1"_s) << ok << ok << ok;
    QTest::newRow("IPv6 in brackets") << config(u"[2001:db8::1]"_s) << notHost << ok << ok;
    QTest::newRow("remote ID with inner spaces")
        << config(u"vpn.test"_s, u"C=CH, O=Kelvra, CN=vpn.test"_s) << ok << ok << ok;
    QTest::newRow("only blanks: incomplete, not wrong") << config(u"  "_s) << ok << ok << ok;
    QTest::newRow("spaces around the server") << config(u" vpn.test "_s) << spaces << ok << ok;
    QTest::newRow("a URL") << config(u"https://vpn.test/"_s) << url << ok << ok;
    QTest::newRow("a port") << config(u"vpn.test:4500"_s) << notHost << ok << ok;
    // 64 characters, one more than a DNS label may have.
    QTest::newRow("a label too long")
        << config(QString(64, u'a') + u".test"_s) << notHost << ok << ok;
    QTest::newRow("a label ending in a hyphen") << config(u"vpn-.test"_s) << notHost << ok << ok;
    // The literal keeps its length, 13 characters with the NUL. Code that stopped at the NUL would
    // see just "vpn.test", a good name, and miss the rest.
    QTest::newRow("NUL in the server") << config(u"vpn.test\0evil"_s) << serverControl << ok << ok;
    QTest::newRow("NUL in the user name")
        << config(u"vpn.test"_s, {}, QString(u"alice\0root"_s)) << ok << ok << userControl;
    QTest::newRow("a line break in the remote ID")
        << config(u"vpn.test"_s, u"a\nb"_s) << ok
        << u"The remote ID must not contain control characters or line breaks."_s << ok;
    QTest::newRow("spaces around the user name")
        << config(u"vpn.test"_s, {}, u" alice"_s) << ok << ok
        << u"The user name must not begin or end with a space."_s;
    QTest::newRow("a user name of 8 KB")
        << config(u"vpn.test"_s, {}, QString(8192, u'a')) << ok << ok
        << u"The user name is too long: at most 255 characters."_s;
    QTest::newRow("a remote ID of 256 characters")
        << config(u"vpn.test"_s, QString(256, u'r')) << ok
        << u"The remote ID is too long: at most 255 characters."_s << ok;
}

void TestVPNConfig::saysWhatIsWrongWithEachField()
{
    QFETCH(VPNConfig, config);
    QFETCH(QString, server);
    QFETCH(QString, remoteID);
    QFETCH(QString, username);
    const VPNConfig::Problems problems = config.problems();
    QCOMPARE(problems.server, server);
    QCOMPARE(problems.remoteID, remoteID);
    QCOMPARE(problems.username, username);
    // any() has to agree with the three texts: one non-empty text makes the joined string
    // non-empty.
    QCOMPARE(problems.any(), !(server + remoteID + username).isEmpty());
}

QTEST_GUILESS_MAIN(TestVPNConfig)
#include "test_vpn_config.moc"
