// What a blind user hears: the main window used by keyboard alone, with Orca listening
// (tools/with-screen-reader: Orca 43 over AT-SPI, speech-dispatcher writing each utterance to a
// file) on the real tunnel stack (tools/with-vpn-stack, tools/with-secret-service). The keys
// are real X key events (xdotool, through XTEST) into the window that the window manager
// focused; what counts is what Orca says, read from the speech file.

#include "app_view_model.h"
#include "dev_backend.h"
#include "item_lookup.h"
#include "load_action.h"
#include "vpn_controller.h"
#include "window_group.h"

#include "test_support.h"

#include <QFile>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlExtensionPlugin>
#include <QRegularExpression>
#include <QTimer>

Q_IMPORT_QML_PLUGIN(KelvraPlugin)

using namespace kelvra;
using namespace Qt::StringLiterals;

namespace {

// Runs a program while this process's event loop keeps answering the screen reader.
bool run(const QString& program, const QStringList& arguments, int timeoutMs = 30000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    process.start(program, arguments);
    loop.exec();
    const bool ok = process.state() == QProcess::NotRunning &&
                    process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }
    return ok;
}

// What Orca said, one utterance a line, and waits for what it is expected to say next.
class Speech
{
public:
    Speech()
        : m_file(qEnvironmentVariable("KELVRA_SPEECH_LOG"))
    {}

    QStringList lines() const
    {
        QFile file(m_file);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    // From here on.
    void mark() { m_mark = lines().size(); }
    QStringList since() const { return lines().mid(m_mark); }
    QString saidSince() const { return since().join(u"\n"_s); }

    // Whether what was said since the mark matches, within the time given. Speech-dispatcher
    // may break an utterance into lines; they count as one text.
    bool waitFor(const QRegularExpression& pattern, int timeoutMs = 30000) const
    {
        return QTest::qWaitFor(
            [&] { return pattern.match(since().join(u' ').simplified()).hasMatch(); }, timeoutMs);
    }

private:
    QString m_file;
    qsizetype m_mark = 0;
};

QRegularExpression words(const QString& text)
{
    return QRegularExpression(QRegularExpression::escape(text.simplified()),
                              QRegularExpression::CaseInsensitiveOption);
}

bool keys(const QStringList& names)
{
    return run(u"xdotool"_s, QStringList{u"key"_s, u"--delay"_s, u"80"_s} + names);
}

bool typeText(const QString& text)
{
    return run(u"xdotool"_s, {u"type"_s, u"--delay"_s, u"40"_s, text});
}

bool nmcli(const QStringList& arguments)
{
    return run(u"nmcli"_s, arguments);
}

} // namespace

class TestScreenReaderTunnel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void aFieldIsReadWhole();
    void aWrongPasswordIsSpoken();
    void connectAndConnectedAreSpoken();
    void aDropIsSpoken();
    void cleanupTestCase();

private:
    QQuickItem* item(const QString& name) const { return findItem(m_window->contentItem(), name); }
    QQuickItem* field(const QString& name) const { return findItem(item(name), u"field"_s); }
    // Tab until the item has the keyboard focus, as a user would.
    bool tabTo(QQuickItem* target, const QString& key = u"Tab"_s);
    void typeInto(const QString& fieldName, const QString& text);

    std::unique_ptr<DevBackend> m_backend;
    std::unique_ptr<AppViewModel> m_viewModel;
    std::unique_ptr<VPNController> m_vpn;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    std::unique_ptr<WindowGroup> m_windows;
    QQuickWindow* m_window = nullptr;
    Speech m_speech;
};

void TestScreenReaderTunnel::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("KELVRA_VPN_STACK_DIR"))
        QSKIP("runs inside tools/with-vpn-stack");
    if (qEnvironmentVariableIsEmpty("KELVRA_SPEECH_LOG"))
        QSKIP("runs inside tools/with-screen-reader");
    QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 10000);
    prepareScreens();
    m_backend = std::make_unique<DevBackend>();
    QVERIFY(m_backend->listen());
    m_viewModel = std::make_unique<AppViewModel>();
    m_viewModel->settings()->setBaseURL(m_backend->baseUrl().toString());
    m_viewModel->setUpdateFeedURL(m_backend->baseUrl().resolved(QUrl(u"/feed"_s)));
    m_backend->setRoute("/feed", 404, "");
    m_vpn = std::make_unique<VPNController>();
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_windows = std::make_unique<WindowGroup>(
        m_engine.get(), QVariantMap{{u"viewModel"_s, QVariant::fromValue(m_viewModel.get())},
                                    {u"vpn"_s, QVariant::fromValue(m_vpn.get())}});
    m_speech.mark();
    m_window = m_windows->openWindow();
    QVERIFY(m_window);
    // The window manager gives the new window the focus, and Orca says where it landed.
    QVERIFY(QTest::qWaitForWindowActive(m_window, 10000));
    // Orca reads the whole tree of a new application first, which takes a while.
    QVERIFY2(m_speech.waitFor(words(u"Kelvra VPN"_s), 60000), qPrintable(m_speech.saidSince()));
}

// One key at a time, each time waiting until Orca has told where the focus went, as a user
// listens before the next key.
bool TestScreenReaderTunnel::tabTo(QQuickItem* target, const QString& key)
{
    for (int presses = 0; presses < 40 && target; ++presses) {
        if (m_window->activeFocusItem() == target)
            return true;
        QQuickItem* before = m_window->activeFocusItem();
        const qsizetype said = m_speech.lines().size();
        if (!keys({key}) ||
            !QTest::qWaitFor([&] { return m_window->activeFocusItem() != before; }, 5000))
            return false;
        const QString name = accessibleName(m_window->activeFocusItem());
        const bool heard = QTest::qWaitFor(
            [&] { return m_speech.lines().mid(said).join(u' ').contains(name); }, 15000);
        if (name.isEmpty() || !heard)
            QTest::qWait(500);
    }
    return target && m_window->activeFocusItem() == target;
}

void TestScreenReaderTunnel::typeInto(const QString& fieldName, const QString& text)
{
    QQuickItem* input = field(fieldName);
    QVERIFY(tabTo(input));
    QVERIFY(keys({u"ctrl+a"_s, u"BackSpace"_s}));
    QVERIFY(typeText(text));
    QTRY_COMPARE(input->property("text").toString(), text);
}

void TestScreenReaderTunnel::aFieldIsReadWhole()
{
    // To the Connection screen by the sidebar.
    QQuickItem* row = nullptr;
    for (QQuickItem* candidate : findItems(m_window->contentItem(), u"sidebarRow"_s)) {
        if (text(candidate) == u"Connection"_s)
            row = candidate;
    }
    QVERIFY(tabTo(row));
    QVERIFY(keys({u"Return"_s}));
    QTRY_VERIFY(item(u"connectionView"_s));

    const QString server = qEnvironmentVariable("KELVRA_VPN_SERVER");
    typeInto(u"serverField"_s, server);
    // Away and back, each heard: Orca reads the field's name and its whole value.
    QVERIFY(tabTo(field(u"remoteIDField"_s)));
    m_speech.mark();
    QVERIFY(tabTo(field(u"serverField"_s), u"shift+Tab"_s));
    QVERIFY2(
        m_speech.waitFor(QRegularExpression(QRegularExpression::escape(server) + u"(?![0-9])"_s)),
        qPrintable(m_speech.saidSince()));
}

void TestScreenReaderTunnel::aWrongPasswordIsSpoken()
{
    typeInto(u"usernameField"_s, qEnvironmentVariable("KELVRA_VPN_USER"));
    typeInto(u"passwordField"_s, u"not-the-password"_s);
    QVERIFY(tabTo(item(u"connectButton"_s), u"shift+Tab"_s));
    m_speech.mark();
    QVERIFY(keys({u"space"_s}));
    QVERIFY2(m_speech.waitFor(words(u"Connecting"_s)), qPrintable(m_speech.saidSince()));
    QTRY_VERIFY_WITH_TIMEOUT(m_vpn->lastError().has_value(), 30000);
    const QString error = *m_vpn->lastError();
    QVERIFY2(m_speech.waitFor(words(error)), qPrintable(m_speech.saidSince()));
    // Never the password, not even masked characters' worth of it.
    QVERIFY(!m_speech.saidSince().contains(u"not-the-password"_s));
}

void TestScreenReaderTunnel::connectAndConnectedAreSpoken()
{
    const QString password = qEnvironmentVariable("KELVRA_VPN_PASSWORD");
    typeInto(u"passwordField"_s, password);
    QVERIFY(tabTo(item(u"connectButton"_s), u"shift+Tab"_s));
    m_speech.mark();
    QVERIFY(keys({u"space"_s}));
    QVERIFY2(m_speech.waitFor(words(u"Connecting"_s)), qPrintable(m_speech.saidSince()));
    QVERIFY2(m_speech.waitFor(QRegularExpression(u"\\bConnected\\b"_s), 30000),
             qPrintable(m_speech.saidSince()));
    // The button under the focus now takes the tunnel down, and says so.
    QVERIFY2(m_speech.waitFor(words(u"Disconnect"_s)), qPrintable(m_speech.saidSince()));
    QCOMPARE(m_vpn->status(), TunnelState::connected);
    QVERIFY(!m_speech.saidSince().contains(password));
}

void TestScreenReaderTunnel::aDropIsSpoken()
{
    QCOMPARE(m_vpn->status(), TunnelState::connected);
    m_speech.mark();
    // The network under the tunnel goes away.
    QVERIFY(nmcli({u"connection"_s, u"down"_s, u"kelvra-wired"_s}));
    // The tunnel was wanted: the app tries to bring it back at once, which may leave no time to
    // show "Disconnected" first.
    QTRY_VERIFY_WITH_TIMEOUT(m_vpn->status() == TunnelState::disconnected ||
                                 m_vpn->status() == TunnelState::reconnecting,
                             30000);
    QVERIFY2(m_speech.waitFor(QRegularExpression(u"\\b(Disconnected|Reconnecting)\\b"_s)),
             qPrintable(m_speech.saidSince()));
    QTRY_VERIFY_WITH_TIMEOUT(m_vpn->lastError().has_value(), 10000);
    QVERIFY2(m_speech.waitFor(words(*m_vpn->lastError())), qPrintable(m_speech.saidSince()));
}

void TestScreenReaderTunnel::cleanupTestCase()
{
    if (!m_vpn)
        return;
    nmcli({u"connection"_s, u"up"_s, u"kelvra-wired"_s});
    if (m_vpn->status() != TunnelState::disconnected && m_vpn->status() != TunnelState::notSaved) {
        m_vpn->disconnect();
        QTRY_COMPARE_WITH_TIMEOUT(m_vpn->status(), TunnelState::disconnected, 15000);
    }
    m_windows.reset();
}

QTEST_MAIN(TestScreenReaderTunnel)
#include "test_screen_reader_tunnel.moc"
