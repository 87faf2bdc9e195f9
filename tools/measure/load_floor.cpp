// kelvra-load-floor: the least one load of the snapshot can cost a Qt program: a
// QNetworkAccessManager GET of the body, then simdjson's DOM parse of it (one parser, reused)
// and a walk that touches every value. Nothing is built from the document.
//   kelvra-load-floor URL [RUNS]
// Prints the medians over RUNS loads (default 20), after one that warms up:
//   floor wall_ms=N cpu_ms=N bytes=N
// cpu_ms is the process's CPU time, all threads.

#include "json_walk.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

double clockMs(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2 || args.size() > 3) {
        std::fprintf(stderr, "usage: kelvra-load-floor URL [RUNS]\n");
        return 2;
    }
    const int runs = args.size() == 3 ? args[2].toInt() : 20;
    QNetworkRequest request{QUrl(args[1])};
    request.setRawHeader("Accept", "application/json");
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);

    QNetworkAccessManager manager;
    simdjson::dom::parser parser;
    std::vector<double> wall, cpu;
    qsizetype bytes = 0;
    for (int run = 0; run <= runs; ++run) {
        const double wall0 = clockMs(CLOCK_MONOTONIC);
        const double cpu0 = clockMs(CLOCK_PROCESS_CPUTIME_ID);
        QNetworkReply* reply = manager.get(request);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QByteArray body = reply->readAll();
        reply->deleteLater();
        simdjson::dom::element root;
        if (reply->error() != QNetworkReply::NoError ||
            parser.parse(body.constData(), std::size_t(body.size())).get(root) !=
                simdjson::SUCCESS) {
            std::fprintf(stderr, "kelvra-load-floor: no readable document at %s\n",
                         qPrintable(args[1]));
            return 1;
        }
        volatile std::size_t touched = kelvra::measure::walk(root);
        (void)touched;
        if (run > 0) {
            wall.push_back(clockMs(CLOCK_MONOTONIC) - wall0);
            cpu.push_back(clockMs(CLOCK_PROCESS_CPUTIME_ID) - cpu0);
        }
        bytes = body.size();
    }
    std::printf("floor wall_ms=%.2f cpu_ms=%.2f bytes=%lld\n", median(wall), median(cpu),
                static_cast<long long>(bytes));
    return 0;
}
