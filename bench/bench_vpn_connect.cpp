// Apply, connect and disconnect on the real stack: run through tools/with-vpn-stack and
// tools/with-secret-service (make bench-vpn). Each iteration is one full cycle: connect() until
// the status is connected (the time measured), then disconnect() until it is disconnected. A
// cycle that ends in any other status stops the benchmark with an error. Connecting runs once
// with the password typed in (each connect() stores it in the keyring again) and once with the
// field empty, as after a restart (the keyring already holds it).

#include "glib_event_loop.h"
#include "vpn_controller.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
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

// Reports the median of the measured times as a counter beside Google Benchmark's mean.
void reportMedian(benchmark::State& state, std::vector<double>& ms)
{
    if (ms.empty())
        return;
    const auto middle = ms.begin() + std::ptrdiff_t(ms.size() / 2);
    std::nth_element(ms.begin(), middle, ms.end());
    state.counters["median_ms"] = benchmark::Counter(*middle);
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
    vpn.setPassword(passwordTyped ? qEnvironmentVariable("KELVRA_VPN_PASSWORD") : QString());
    double disconnectSeconds = 0;
    std::vector<double> connectMs;
    for (auto _ : state) {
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
    }
    state.counters["disconnect_ms"] =
        benchmark::Counter(disconnectSeconds * 1000 / double(state.iterations()));
    reportMedian(state, connectMs);
}

// The part of connect() before the tunnel starts: profile, keyring and NetworkManager's
// configuration.
void applyOnly(benchmark::State& state)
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
    reportMedian(state, applyMs);
}

} // namespace

BENCHMARK(applyOnly)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(connectDisconnectCycle, password_typed, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(3)
    ->ReportAggregatesOnly(false);
BENCHMARK_CAPTURE(connectDisconnectCycle, password_stored, false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(3)
    ->ReportAggregatesOnly(false);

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
