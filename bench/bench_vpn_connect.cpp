// Apply, connect and disconnect on the real stack: run through tools/with-vpn-stack and
// tools/with-secret-service (make bench-vpn). Each iteration is one full cycle: connect() until
// the status is connected (the time measured), then disconnect() until it is disconnected. A
// cycle that ends in any other status stops the benchmark with an error; a pause that is not
// measured comes between cycles. The rows:
//   connect_typed      before each connect (not timed), the server gets a new password and the
//                      field gets it typed in: each connect() stores it in the keyring and in
//                      the desktop agents' copy, and the agent reads it back
//   connect_unchanged  the field empty, nothing changed since the last connect: the keyring
//                      holds the password
//   apply_unchanged    apply() alone, nothing changed
// Before the first row the controller applies the profile once with the stack's password, and
// connect_typed gives the server and the keyring that password back at its end.

#include "glib_event_loop.h"
#include "vpn_controller.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <QCoroTask>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

using namespace kelvra;

namespace {

// Runs the event loop until the controller shows status, or the time-out passes.
bool waitForStatus(VPNController& controller, TunnelState status, int timeoutMs)
{
    if (controller.status() == status)
        return true;
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&controller, &VPNController::statusChanged, &loop, [&] {
        if (controller.status() == status)
            loop.quit();
    });
    timeout.start(timeoutMs);
    loop.exec();
    return controller.status() == status;
}

// The strongSwan plugin finishes a disconnect after NetworkManager has reported it, and a connect
// within a few milliseconds can be torn down by it: each cycle pauses as long as its peer in
// tools/measure/nm_connect.py (PAUSE_MS, default 200).
void pause()
{
    bool given = false;
    const int ms = qEnvironmentVariableIntValue("PAUSE_MS", &given);
    QEventLoop loop;
    QTimer::singleShot(given ? ms : 200, &loop, &QEventLoop::quit);
    loop.exec();
}

// Reports the median of the measured times as a counter beside Google Benchmark's mean, and
// appends each time to the file KELVRA_BENCH_CYCLE_LOG names, if any, as "ROW MS" lines.
void reportMedian(benchmark::State& state, const char* row, std::vector<double>& ms)
{
    if (ms.empty())
        return;
    if (const QString path = qEnvironmentVariable("KELVRA_BENCH_CYCLE_LOG"); !path.isEmpty()) {
        QFile log(path);
        if (log.open(QIODevice::Append | QIODevice::Text))
            for (const double value : ms)
                log.write(QByteArray(row) + ' ' + QByteArray::number(value, 'f', 2) + '\n');
    }
    const auto middle = ms.begin() + std::ptrdiff_t(ms.size() / 2);
    std::nth_element(ms.begin(), middle, ms.end());
    state.counters["median_ms"] = benchmark::Counter(*middle);
}

// Gives the server the password, on standard input; the stack's own when empty.
bool serverPassword(const QString& password)
{
    QProcess control;
    control.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    control.start(qEnvironmentVariable("KELVRA_VPN_STACK_CONTROL"),
                  {QStringLiteral("set-password")});
    control.write(password.toUtf8() + '\n');
    control.closeWriteChannel();
    return control.waitForFinished(10000) && control.exitStatus() == QProcess::NormalExit &&
           control.exitCode() == 0;
}

VPNController& controller()
{
    static VPNController* controller = [] {
        auto* made = new VPNController(QCoreApplication::instance());
        made->setConfig(VPNConfig{qEnvironmentVariable("KELVRA_VPN_SERVER"), QString(),
                                  qEnvironmentVariable("KELVRA_VPN_USER")});
        made->setPassword(qEnvironmentVariable("KELVRA_VPN_PASSWORD"));
        QCoro::waitFor(made->apply());
        return made;
    }();
    return *controller;
}

void connectDisconnectCycle(benchmark::State& state, bool passwordTyped)
{
    VPNController& vpn = controller();
    const QString stackPassword = qEnvironmentVariable("KELVRA_VPN_PASSWORD");
    double disconnectSeconds = 0;
    std::vector<double> connectMs;
    int typed = 0;
    for (auto _ : state) {
        if (passwordTyped) {
            // A password neither the keyring nor the server had before.
            const QString password = stackPassword + QStringLiteral("-%1").arg(++typed);
            if (!serverPassword(password)) {
                state.SkipWithError("the server did not take the new password");
                break;
            }
            vpn.setPassword(password);
        }
        QElapsedTimer clock;
        clock.start();
        QCoro::waitFor(vpn.connect());
        const bool up = waitForStatus(vpn, TunnelState::connected, 30000);
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        connectMs.push_back(seconds * 1000);
        if (!up || vpn.lastError()) {
            state.SkipWithError(
                qPrintable(QStringLiteral("not connected: %1 %2")
                               .arg(vpn.statusText(), vpn.lastError().value_or(QString()))));
            break;
        }
        clock.restart();
        vpn.disconnect();
        if (!waitForStatus(vpn, TunnelState::disconnected, 15000)) {
            state.SkipWithError(
                qPrintable(QStringLiteral("not disconnected: ") + vpn.statusText()));
            break;
        }
        disconnectSeconds += double(clock.nsecsElapsed()) / 1e9;
        pause();
    }
    if (passwordTyped) {
        // The stack's password again, for the rows and the peers that follow.
        vpn.setPassword(stackPassword);
        QCoro::waitFor(vpn.apply());
        if (!serverPassword(QString()) || vpn.lastError())
            state.SkipWithError("the stack's password could not be set again");
    }
    state.counters["disconnect_ms"] =
        benchmark::Counter(disconnectSeconds * 1000 / double(state.iterations()));
    reportMedian(state, passwordTyped ? "connect_typed" : "connect_unchanged", connectMs);
}

// The part of connect() before the tunnel starts, with nothing changed: profile, keyring and
// NetworkManager's configuration.
void applyUnchanged(benchmark::State& state)
{
    VPNController& vpn = controller();
    std::vector<double> applyMs;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        QCoro::waitFor(vpn.apply());
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        applyMs.push_back(seconds * 1000);
    }
    reportMedian(state, "apply_unchanged", applyMs);
}

} // namespace

BENCHMARK(applyUnchanged)
    ->Name("apply_unchanged")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK_CAPTURE(connectDisconnectCycle, typed, true)
    ->Name("connect_typed")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK_CAPTURE(connectDisconnectCycle, unchanged, false)
    ->Name("connect_unchanged")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!GLibEventLoop::check("kelvra-bench-vpn"))
        return 1;
    if (qEnvironmentVariableIsEmpty("KELVRA_VPN_STACK_DIR")) {
        fprintf(stderr, "Run through tools/with-vpn-stack and tools/with-secret-service "
                        "(make bench-vpn).\n");
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
