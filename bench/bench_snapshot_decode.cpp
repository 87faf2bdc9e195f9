// How fast a large snapshot document becomes an AppSnapshot, next to simdjson's own
// parse-and-walk of the same bytes (the floor for any reader built on it); and what a load
// costs once the dashboard's models show the snapshot, next to the same fetch and decode
// alone. Everything runs with the allocator as the app has it: no mallopt() or other setting.

#include "app_snapshot.h"
#include "app_view_model.h"
#include "dev_backend.h"
#include "feed_item_list_model.h"
#include "json_walk.h"
#include "metric_list_model.h"
#include "section_catalog.h"
#include "snapshot_document.h"

#include <QCoreApplication>
#include <QJsonDocument>

#include <QCoroTask>

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstdio>
#include <malloc.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using kelvra::bench::document;

void BM_SimdjsonParseAndWalk(benchmark::State& state)
{
    // One parser for every document, as simdjson means it to be used.
    const std::string& doc = document();
    simdjson::dom::parser parser;
    for (auto _ : state) {
        simdjson::dom::element root;
        if (parser.parse(doc.data(), doc.size()).get(root) != simdjson::SUCCESS) {
            state.SkipWithError("parse failed");
            break;
        }
        benchmark::DoNotOptimize(kelvra::measure::walk(root));
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(doc.size()));
}

// The document as the app has it: in a buffer with the parser's padding, read in place.
QByteArray paddedDocument()
{
    const std::string& doc = document();
    QByteArray buffer;
    buffer.reserve(qsizetype(doc.size()) + kelvra::JsonReader::padding);
    buffer.append(doc.data(), qsizetype(doc.size()));
    return buffer;
}

std::size_t heapInUse()
{
    return mallinfo2().uordblks + mallinfo2().hblkhd;
}

void BM_DecodeAppSnapshot(benchmark::State& state)
{
    const QByteArray doc = paddedDocument();
    std::size_t items = 0;
    double heapPerItem = 0;
    for (auto _ : state) {
        state.PauseTiming(); // counting the heap walks all of it
        const std::size_t before = heapInUse();
        state.ResumeTiming();
        kelvra::JsonResult<kelvra::AppSnapshot> read = kelvra::AppSnapshot::fromJsonBuffer(doc);
        if (!read) {
            state.SkipWithError(read.error().message.toUtf8().constData());
            break;
        }
        benchmark::DoNotOptimize(read.value().items.data());
        state.PauseTiming(); // freeing the snapshot is not part of reading it
        items = read.value().items.size();
        heapPerItem = double(heapInUse() - before) / double(items);
        read = {};
        state.ResumeTiming();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(doc.size()));
    state.counters["items"] = double(items);
    // What the snapshot holds on the heap per item, and the size of an item alone.
    state.counters["heap_per_item"] = heapPerItem;
    state.counters["item_size"] = double(sizeof(kelvra::FeedItem));
}

// What letting go of a decoded snapshot costs the thread that frees it. A fixed count: each
// round decodes a document first, which is not timed.
void BM_FreeAppSnapshot(benchmark::State& state)
{
    const QByteArray doc = paddedDocument();
    for (auto _ : state) {
        state.PauseTiming();
        kelvra::JsonResult<kelvra::AppSnapshot> read = kelvra::AppSnapshot::fromJsonBuffer(doc);
        state.ResumeTiming();
        read = {};
        benchmark::ClobberMemory();
    }
}

// For scale only: Qt's own reader, parse alone.
void BM_QJsonDocumentParse(benchmark::State& state)
{
    const QByteArray doc = QByteArray::fromStdString(document());
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(doc).isObject());
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(doc.size()));
}

// The document above, served on loopback by the development backend, with no update feed.
class Backend
{
public:
    Backend()
    {
        m_server.setSnapshot(QByteArray::fromStdString(document()));
        m_server.setRoute("/feed", 404, "");
        m_server.listen();
    }
    QString baseURL() const { return m_server.baseUrl().toString(); }
    QUrl feedURL() const { return m_server.baseUrl().resolved(QUrl(QStringLiteral("/feed"))); }

private:
    kelvra::DevBackend m_server;
};

// The floor of the next one: the view model's own fetch and decode, nothing shown.
void BM_FetchAndDecode(benchmark::State& state)
{
    Backend backend;
    for (auto _ : state) {
        const auto fetched = QCoro::waitFor(kelvra::AppViewModel::fetchSnapshot(backend.baseURL()));
        if (!fetched) {
            state.SkipWithError("fetch failed");
            break;
        }
        benchmark::DoNotOptimize(fetched.value()->items.data());
    }
    state.counters["items"] = 45000;
}

// Publish a 45,000-item snapshot to the dashboard's models: a whole load with the metric tiles
// and the four section previews listening, as the dashboard has them (argument 1: and one
// section screen showing all of its items). What it costs above BM_FetchAndDecode is what
// publishing costs.
void BM_LoadIntoDashboardModels(benchmark::State& state)
{
    using namespace kelvra;
    Backend backend;
    AppViewModel viewModel;
    viewModel.settings()->setBaseURL(backend.baseURL());
    viewModel.setUpdateFeedURL(backend.feedURL());
    std::vector<std::unique_ptr<SnapshotListModel>> models;
    models.push_back(std::make_unique<MetricListModel>());
    for (int section : SectionCatalog::allCases()) {
        auto preview = std::make_unique<FeedItemListModel>();
        preview->setSection(section);
        preview->setLimit(4);
        models.push_back(std::move(preview));
    }
    if (state.range(0) == 1) {
        auto screen = std::make_unique<FeedItemListModel>();
        screen->setSection(SectionCatalog::Locations);
        models.push_back(std::move(screen));
    }
    for (const auto& model : models)
        model->setViewModel(&viewModel);
    for (auto _ : state) {
        QCoro::waitFor(viewModel.load());
        if (viewModel.isOffline()) {
            state.SkipWithError("load failed");
            break;
        }
    }
    state.counters["items"] = 45000;
}

} // namespace

BENCHMARK(BM_SimdjsonParseAndWalk)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DecodeAppSnapshot)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FreeAppSnapshot)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_QJsonDocumentParse)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FetchAndDecode)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LoadIntoDashboardModels)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::printf("document: %zu bytes\n", document().size());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
