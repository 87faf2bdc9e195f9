// How long the UI thread stalls while the view model loads the benchmark document: the longest
// gap between ticks of a 1 ms timer on the UI thread, from the start of AppViewModel::load() to
// its end (the update check included). Measured in the same run, for scale:
//   floor  a load of the small built-in sample, where there is next to nothing to decode;
//   peer   the same 10 MB body fetched the same way but read on the UI thread, as a client
//          that does not hand the reading off would.
// The backend runs on a thread of its own, as a real one runs in another process.
//   --window   the main window shows the dashboard over the view model while it loads
//              (offscreen, software rendering)
//   --runs N   loads per kind (default 15)
//   --word BYTES    instead of the benchmark document, one of BYTES whose one item's title is a
//                   single unbroken word (the hostile worst case: 66060288 is just under the
//                   64 MB limit)
//   --words BYTES   instead, a document of BYTES whose titles, labels and values are all
//                   unbroken words of 100 KB

#include "app_snapshot.h"
#include "app_view_model.h"
#include "dev_backend.h"
#include "snapshot_document.h"
#include "vpn_controller.h"
#include "window_group.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlExtensionPlugin>
#include <QQuickStyle>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <QCoroTask>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(KelvraPlugin)

using namespace kelvra;

namespace {

constexpr const char* feedPath = "/apps/vpn/appcast.json";

// The longest time between two ticks of a 1 ms timer: how long the event loop was held up.
class StallProbe
{
public:
    StallProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer,
                         [this] { m_longest = std::max(m_longest, m_clock.restart()); });
    }
    void start()
    {
        m_longest = 0;
        m_clock.start();
        m_timer.start();
    }
    qint64 stop()
    {
        m_timer.stop();
        return std::max(m_longest, m_clock.elapsed());
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

struct Sample
{
    qint64 stallMs;
    qint64 totalMs;
};

Sample measure(StallProbe& probe, const std::function<QCoro::Task<>()>& run)
{
    QElapsedTimer total;
    total.start();
    probe.start();
    QCoro::waitFor(run());
    const qint64 stall = probe.stop();
    return {stall, total.elapsed()};
}

qint64 median(std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The old way: the body is read into the snapshot on the UI thread.
QCoro::Task<> readOnTheUiThread(QUrl url)
{
    QNetworkRequest request(url);
    const HttpResult sent = co_await HttpSession::shared().get(request, APIClient::defaultLimits);
    if (!sent)
        qFatal("fetch failed: %s", qPrintable(sent.error().message));
    JsonResult<AppSnapshot> read = AppSnapshot::fromJson(sent.value().body.view());
    if (!read)
        qFatal("read failed: %s", qPrintable(read.error().message));
}

} // namespace

int main(int argc, char* argv[])
{
    // The view model writes its base URL: into a settings file of its own, not the user's.
    const QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool withWindow = args.contains(QStringLiteral("--window"));
    const qsizetype runsAt = args.indexOf(QStringLiteral("--runs"));
    const int runs = runsAt > 0 && runsAt + 1 < args.size() ? args[runsAt + 1].toInt() : 15;

    const auto option = [&](const char* name) -> qsizetype {
        const qsizetype at = args.indexOf(QLatin1String(name));
        return at > 0 && at + 1 < args.size() ? args[at + 1].toLongLong() : 0;
    };
    const qsizetype wordBytes = option("--word");
    const qsizetype wordsBytes = option("--words");
    const QByteArray large = QByteArray::fromStdString(
        wordBytes    ? bench::unbrokenWordDocument(std::size_t(wordBytes))
        : wordsBytes ? bench::longWordsDocument(std::size_t(wordsBytes), 100 << 10)
                     : bench::document());
    const QByteArray small = DevBackend::builtInSnapshot();

    QThread serverThread;
    serverThread.start();
    auto* backend = new DevBackend;
    backend->moveToThread(&serverThread);
    QUrl base;
    QMetaObject::invokeMethod(
        backend,
        [&] {
            if (!backend->listen())
                qFatal("the backend cannot listen: %s", qPrintable(backend->errorString()));
            backend->setRoute(feedPath, 404, {});
            base = backend->baseUrl();
        },
        Qt::BlockingQueuedConnection);
    const auto serve = [backend](const QByteArray& snapshot) {
        QMetaObject::invokeMethod(
            backend, [backend, snapshot] { backend->setSnapshot(snapshot); },
            Qt::BlockingQueuedConnection);
    };

    AppViewModel viewModel;
    viewModel.settings()->setBaseURL(base.toString());
    viewModel.setUpdateFeedURL(base.resolved(QUrl(QString::fromLatin1(feedPath))));

    std::unique_ptr<QQmlApplicationEngine> engine;
    std::unique_ptr<VPNController> vpn;
    std::unique_ptr<WindowGroup> windows;
    if (withWindow) {
        QQuickStyle::setStyle(QStringLiteral("Fusion"));
        vpn = std::make_unique<VPNController>();
        engine = std::make_unique<QQmlApplicationEngine>();
        windows = std::make_unique<WindowGroup>(
            engine.get(),
            QVariantMap{{QStringLiteral("viewModel"), QVariant::fromValue(&viewModel)},
                        {QStringLiteral("vpn"), QVariant::fromValue(vpn.get())}});
        serve(small);
        if (!windows->openWindow())
            qFatal("the window did not open");
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }

    StallProbe probe;
    std::vector<qint64> floorStall, loadStall, peerStall, loadTotal;
    const QUrl snapshotURL = base.resolved(QUrl(QString::fromLatin1(APIClient::snapshotPath)));
    for (int i = 0; i < runs; ++i) {
        serve(small);
        floorStall.push_back(measure(probe, [&] { return viewModel.load(); }).stallMs);
        serve(large);
        const Sample load = measure(probe, [&] { return viewModel.load(); });
        loadStall.push_back(load.stallMs);
        loadTotal.push_back(load.totalMs);
        if (viewModel.isOffline())
            qFatal("the load failed: %s", qPrintable(viewModel.errorMessage().value_or(QString())));
        peerStall.push_back(measure(probe, [&] { return readOnTheUiThread(snapshotURL); }).stallMs);
    }

    QMetaObject::invokeMethod(backend, &QObject::deleteLater);
    serverThread.quit();
    serverThread.wait();

    std::printf("UI-thread stall during a load of %lld bytes (%zu items), %d runs%s\n",
                static_cast<long long>(large.size()), viewModel.snapshot().items.size(), runs,
                withWindow ? ", main window on the dashboard" : "");
    std::printf("%-44s %10s %10s\n", "", "median ms", "max ms");
    const auto row = [](const char* name, const std::vector<qint64>& values) {
        std::printf("%-44s %10lld %10lld\n", name, static_cast<long long>(median(values)),
                    static_cast<long long>(*std::max_element(values.begin(), values.end())));
    };
    row("floor: load of the small sample", floorStall);
    row("load of the document", loadStall);
    row("peer: same body read on the UI thread", peerStall);
    row("(whole load of the document, time)", loadTotal);
    std::printf("load / floor: %.2f   peer / load: %.2f (medians)\n",
                double(median(loadStall)) / double(std::max<qint64>(1, median(floorStall))),
                double(median(peerStall)) / double(std::max<qint64>(1, median(loadStall))));
    return 0;
}
