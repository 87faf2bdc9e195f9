// The autostart entry as the desktop reads it, checked with desktop-file-validate.

#include "autostart_entry.h"

#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvra;
using namespace Qt::StringLiterals;

namespace {

// desktop-file-validate's complaints; empty when the file is valid.
QString validate(const QString& path)
{
    QProcess validator;
    validator.setProcessChannelMode(QProcess::MergedChannels);
    validator.start(u"desktop-file-validate"_s, {path});
    // False also when the program could not be started, so a missing tool is reported as a
    // complaint and does not pass for a valid file.
    if (!validator.waitForFinished(20000))
        return u"desktop-file-validate did not run"_s;
    const QString output = QString::fromUtf8(validator.readAll()).trimmed();
    // A failing exit code counts even without a word of output, and output counts even with exit
    // code 0.
    if (validator.exitCode() != 0 && output.isEmpty())
        return u"exit %1"_s.arg(validator.exitCode());
    return output;
}

// Replaces what was there but does not create folders, hence the mkpath calls in the tests. The
// file is closed on return, so the contents can be read back at once.
bool writeFile(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

bool makeExecutable(const QString& path)
{
    return writeFile(path, "#!/bin/sh\n") &&
           QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The fields are set by position and are all strings, so two swapped lines would still compile.
// Just the program path differs between tests.
AutostartEntry::Contents contents(const QString& programPath)
{
    return {u"Kelvra VPN"_s,
            u"Keeps the VPN client ready in the tray"_s,
            u"com.orvantis.KelvraVPN"_s,
            u"kelvra-vpn"_s,
            programPath,
            u"--hidden"_s};
}

} // namespace

class TestAutostartEntry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void writesAValidEntryAndRemovesIt();
    void execLineFindsTheProgram_data();
    void execLineFindsTheProgram();
    void anEntrySwitchedOffElsewhereIsOff_data();
    void anEntrySwitchedOffElsewhereIsOff();
    void aFailedWriteSaysWhy();
    void aLinkAtThePathIsReplaced_data();
    void aLinkAtThePathIsReplaced();

private:
    // entry.path() lies under this home, so the entries written here stay out of the user's own
    // autostart folder.
    TestHome m_home;
    QTemporaryDir m_bin;
    // PATH as it was before any test put a folder in front of it; init() restores it from here.
    QByteArray m_path = qgetenv("PATH");
};

void TestAutostartEntry::init()
{
    // Runs before each test and each data row. The path may be a folder or, after
    // aFailedWriteSaysWhy, a plain file: removeRecursively() clears the one and remove() the
    // other.
    QDir(m_home.path() + u"/.config/autostart"_s).removeRecursively();
    QFile::remove(m_home.path() + u"/.config/autostart"_s);
    qputenv("PATH", m_path);
}

void TestAutostartEntry::writesAValidEntryAndRemovesIt()
{
    AutostartEntry entry(u"com.orvantis.KelvraVPN"_s);
    const QString path = m_home.path() + u"/.config/autostart/com.orvantis.KelvraVPN.desktop"_s;
    QCOMPARE(entry.path(), path);
    QVERIFY(!entry.isEnabled());

    const QString program = m_bin.filePath(u"kelvra-vpn"_s);
    QVERIFY(makeExecutable(program));
    // Put in front, so that this program is found ahead of an installed kelvra-vpn, which lets
    // Exec hold the bare name.
    qputenv("PATH", m_bin.path().toUtf8() + ':' + m_path);
    QCOMPARE(entry.enable(contents(program)), std::nullopt);
    QVERIFY(entry.isEnabled());
    QCOMPARE(validate(path), QString());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The newlines on both sides pin a whole line, so a TryExec= line or extra arguments would not
    // match.
    QVERIFY2(text.contains("\nExec=kelvra-vpn --hidden\n"), text.constData());
    QVERIFY(text.contains("\nIcon=com.orvantis.KelvraVPN\n"));
    QVERIFY(text.startsWith("[Desktop Entry]\nType=Application\n"));

    QCOMPARE(entry.disable(), std::nullopt);
    QVERIFY(!QFile::exists(path));
    QVERIFY(!entry.isEnabled());
    QCOMPARE(entry.disable(), std::nullopt); // already gone
}

void TestAutostartEntry::execLineFindsTheProgram_data()
{
    QTest::addColumn<QString>("file");     // where the running program is, in the temp dir
    QTest::addColumn<bool>("onPath");      // whether PATH leads to it
    QTest::addColumn<QString>("expected"); // %1: the temp dir

    QTest::newRow("installed") << u"kelvra-vpn"_s << true << u"kelvra-vpn --hidden"_s;
    QTest::newRow("from a build tree")
        << u"build/kelvra-vpn"_s << false << u"%1/build/kelvra-vpn --hidden"_s;
    // PATH leads to dir/kelvra-vpn while the running program is dir/other/kelvra-vpn: the bare
    // name would start the wrong one, so the full path is expected.
    QTest::newRow("another kelvra-vpn on PATH")
        << u"other/kelvra-vpn"_s << true << u"%1/other/kelvra-vpn --hidden"_s;
    // The path goes in double quotes, with a backslash before each " and $ and with % doubled, as
    // % starts a field code in Exec: 100% becomes 100%%. arg() leaves that %% alone, since it
    // fills only a % followed by a digit.
    QTest::newRow("reserved characters")
        << u"my \"vpn\" $HOME 100%/kelvra-vpn"_s << false
        << u"\"%1/my \\\"vpn\\\" \\$HOME 100%%/kelvra-vpn\" --hidden"_s;
}

void TestAutostartEntry::execLineFindsTheProgram()
{
    QFETCH(QString, file);
    QFETCH(bool, onPath);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    const QString program = dir.filePath(file);
    QVERIFY(QDir().mkpath(QFileInfo(program).absolutePath()));
    QVERIFY(makeExecutable(program));
    if (onPath) {
        // PATH finds dir/kelvra-vpn.
        if (file != u"kelvra-vpn")
            QVERIFY(makeExecutable(dir.filePath(u"kelvra-vpn"_s)));
        qputenv("PATH", dir.path().toUtf8() + ':' + m_path);
    }
    const AutostartEntry::Contents entry = contents(program);
    QCOMPARE(AutostartEntry::execLine(entry), expected.arg(dir.path()));

    // And the desktop can read it.
    AutostartEntry autostart(u"com.orvantis.KelvraVPN"_s);
    QCOMPARE(autostart.enable(entry), std::nullopt);
    QCOMPARE(validate(autostart.path()), QString());
}

void TestAutostartEntry::anEntrySwitchedOffElsewhereIsOff_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<bool>("enabled");
    const QByteArray head = "[Desktop Entry]\nType=Application\nName=Kelvra VPN\nExec=kelvra-vpn\n";
    QTest::newRow("plain") << head << true;
    QTest::newRow("Hidden") << head + "Hidden=true\n" << false;
    QTest::newRow("GNOME switch off") << head + "X-GNOME-Autostart-enabled=false\n" << false;
    // Hidden belongs to the group it stands in; under [Desktop Action x] it says nothing about the
    // entry itself.
    QTest::newRow("another group's key") << head + "[Desktop Action x]\nHidden=true\n" << true;
}

void TestAutostartEntry::anEntrySwitchedOffElsewhereIsOff()
{
    // This local hides the helper contents(), which is why the call below is written ::contents.
    QFETCH(QByteArray, contents);
    QFETCH(bool, enabled);
    AutostartEntry entry(u"com.orvantis.KelvraVPN"_s);
    QVERIFY(QDir().mkpath(QFileInfo(entry.path()).absolutePath()));
    QVERIFY(writeFile(entry.path(), contents));
    QCOMPARE(entry.isEnabled(), enabled);
    // Switching it on writes our own entry over it.
    QCOMPARE(entry.enable(::contents(u"/usr/bin/kelvra-vpn"_s)), std::nullopt);
    QVERIFY(entry.isEnabled());
}

void TestAutostartEntry::aFailedWriteSaysWhy()
{
    // A file where the folder should be: even root cannot write there.
    QVERIFY(QDir().mkpath(m_home.path() + u"/.config"_s));
    // Works because init() has removed the folder; it also clears this file before the next test.
    QVERIFY(writeFile(m_home.path() + u"/.config/autostart"_s, "not a folder"));
    AutostartEntry entry(u"com.orvantis.KelvraVPN"_s);
    const std::optional<QString> failure = entry.enable(contents(u"/usr/bin/kelvra-vpn"_s));
    QVERIFY(failure);
    QVERIFY2(failure->contains(m_home.path() + u"/.config/autostart"_s), qPrintable(*failure));
    QVERIFY(!entry.isEnabled());
}

void TestAutostartEntry::aLinkAtThePathIsReplaced_data()
{
    QTest::addColumn<bool>("targetExists");
    QTest::newRow("a link to nothing") << false;
    QTest::newRow("a link to a file") << true;
}

// The entry is a file of its own, the user's alone: what a link in its place points to is
// neither made nor changed.
void TestAutostartEntry::aLinkAtThePathIsReplaced()
{
    QFETCH(bool, targetExists);
    AutostartEntry entry(u"com.orvantis.KelvraVPN"_s);
    QVERIFY(QDir().mkpath(QFileInfo(entry.path()).absolutePath()));
    const QString target = m_home.path() + u"/elsewhere"_s;
    // Outside the folder that init() clears, so the target is removed by hand, here and at the
    // end.
    QFile::remove(target);
    if (targetExists)
        QVERIFY(writeFile(target, "kept\n"));
    // Without a target this is a dangling link: a write that followed it would create the file
    // elsewhere, which the last branch rules out.
    QVERIFY(QFile::link(target, entry.path()));

    QCOMPARE(entry.enable(contents(u"/usr/bin/kelvra-vpn"_s)), std::nullopt);
    const QFileInfo written(entry.path());
    QVERIFY(!written.isSymLink());
    QVERIFY(entry.isEnabled());
    // Leaves the owner's bits out; of the rest none may be set, so a mode of 0600 passes and 0644
    // does not.
    QCOMPARE(written.permissions() &
                 (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
             QFile::Permissions());
    QCOMPARE(validate(entry.path()), QString());
    if (targetExists) {
        QFile kept(target);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), "kept\n");
    } else {
        QVERIFY(!QFileInfo::exists(target));
    }
    QFile::remove(target);
}

QTEST_GUILESS_MAIN(TestAutostartEntry)
#include "test_autostart_entry.moc"
