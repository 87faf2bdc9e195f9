// The record of the connection the application saved, in the settings file.

#include "nm_saved_connection.h"
#include "settings_store.h"

#include "read_only_directory.h"
#include "test_support.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

using namespace kelvra;
using namespace Qt::StringLiterals;

namespace QTest {
template <>
char* toString(const kelvra::NMSavedConnection& saved)
{
    return qstrdup(saved.toJson().constData());
}
} // namespace QTest

namespace {

QSettings file()
{
    return QSettings(SettingsStore().fileName(), QSettings::IniFormat);
}

const NMSavedConnection first{u"9d3e1c52-0b7a-4c1e-8f3b-6a2d5e4f1a01"_s,
                              u"vpn.example.net"_s,
                              u"alice"_s,
                              QString(),
                              u"vpn.example.net"_s,
                              u"item-17"_s};
const NMSavedConnection second{u"1f2e3d4c-5b6a-4978-8e9d-0c1b2a3f4e5d"_s,
                               u"gateway.far-away.example.org"_s,
                               u"alice.longer-name"_s,
                               u"alice@example.org"_s,
                               QString(),
                               std::nullopt};
// What older versions knew of first.
const NMSavedConnection olderFirst{first.uuid, first.server, first.user, {}, {}, {}};

} // namespace

class TestNMSavedConnection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QFile::remove(SettingsStore().fileName()); }

    void oneValueInTheFileReadsBack()
    {
        QCOMPARE(NMSavedConnection::load(), NMSavedConnection());
        QCOMPARE(first.save(), std::nullopt);
        QCOMPARE(NMSavedConnection::load(), first);
        QSettings settings = file();
        QCOMPARE(settings.allKeys(), QStringList{u"kelvraVPNSavedConnection"_s});
        QCOMPARE(settings.value(u"kelvraVPNSavedConnection"_s).toByteArray(),
                 R"({"uuid":"9d3e1c52-0b7a-4c1e-8f3b-6a2d5e4f1a01","server":"vpn.example.net",)"
                 R"("user":"alice","localIdentity":"","remoteIdentity":"vpn.example.net",)"
                 R"("passwordReference":"item-17"})");
        // The value of an older version has no identities and no reference.
        QVERIFY(!SettingsStore().setData(
            u"kelvraVPNSavedConnection"_s,
            R"({"uuid":"9d3e1c52-0b7a-4c1e-8f3b-6a2d5e4f1a01","server":"vpn.example.net",)"
            R"("user":"alice"})"));
        QCOMPARE(NMSavedConnection::load(), olderFirst);
    }

    void anOlderRecordIsReadAndWrittenAsOneValue()
    {
        {
            QSettings settings = file();
            settings.setValue(u"kelvraVPNConnection/uuid"_s, first.uuid);
            settings.setValue(u"kelvraVPNConnection/server"_s, first.server);
            settings.setValue(u"kelvraVPNConnection/user"_s, first.user);
        }
        QCOMPARE(NMSavedConnection::load(), olderFirst);
        QCOMPARE(
            NMSavedConnection::fromJson(file().value(u"kelvraVPNSavedConnection"_s).toByteArray())
                .value(),
            olderFirst);
        // From then on the one value counts.
        QCOMPARE(second.save(), std::nullopt);
        QCOMPARE(NMSavedConnection::load(), second);
    }

    void anOlderRecordInAFileThatCannotBeWrittenStillCounts()
    {
        {
            QSettings settings = file();
            settings.setValue(u"kelvraVPNConnection/uuid"_s, first.uuid);
            settings.setValue(u"kelvraVPNConnection/server"_s, first.server);
            settings.setValue(u"kelvraVPNConnection/user"_s, first.user);
        }
        const ReadOnlyDirectory locked(QFileInfo(SettingsStore().fileName()).absolutePath());
        QCOMPARE(NMSavedConnection::load(), olderFirst);
        QCOMPARE(NMSavedConnection::load(), olderFirst);
    }

    // A write that fails leaves the earlier record as it was on disk. (It is read right away:
    // QSettings keeps the value it could not write in its cache, and a later QSettings of the
    // process writes it.)
    void aFailedWriteLeavesTheEarlierRecordWhole()
    {
        QCOMPARE(first.save(), std::nullopt);
        const QString path = SettingsStore().fileName();
        {
            const ReadOnlyDirectory locked(QFileInfo(path).absolutePath());
            QVERIFY(second.save().has_value());
        }
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray bytes = written.readAll();
        QVERIFY2(bytes.contains(first.uuid.toUtf8()) && bytes.contains(first.server.toUtf8()) &&
                     bytes.contains(first.user.toUtf8()),
                 bytes.constData());
        QVERIFY(!bytes.contains(second.uuid.toUtf8()));
    }

    void anUnreadableRecordIsNone()
    {
        QVERIFY(!SettingsStore().setData(u"kelvraVPNSavedConnection"_s, "{\"uuid\":"));
        QCOMPARE(NMSavedConnection::load(), NMSavedConnection());
    }

private:
    TestHome m_home;
};

QTEST_GUILESS_MAIN(TestNMSavedConnection)
#include "test_nm_saved_connection.moc"
