// How fast a large snapshot document becomes an AppSnapshot, next to simdjson's own
// parse-and-walk of the same bytes (the floor for any reader built on it).

#include "model/app_snapshot.h"
#include "snapshot_document.h"

#include <QJsonDocument>

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstdio>
#include <malloc.h>
#include <string>

namespace {

using kelvra::bench::document;

// Touches every value the way a decoder must: strings read, booleans read, structure walked.
std::size_t walk(simdjson::dom::element element)
{
    using simdjson::dom::element_type;
    std::size_t touched = 0;
    switch (element.type()) {
    case element_type::OBJECT:
        for (const auto field : simdjson::dom::object(element))
            touched += field.key.size() + walk(field.value);
        break;
    case element_type::ARRAY:
        for (const auto value : simdjson::dom::array(element))
            touched += walk(value);
        break;
    case element_type::STRING:
        touched += std::string_view(element).size();
        break;
    case element_type::BOOL:
        touched += bool(element);
        break;
    default:
        touched += 1;
    }
    return touched;
}

void BM_SimdjsonParseAndWalk(benchmark::State& state)
{
    const std::string& doc = document();
    for (auto _ : state) {
        simdjson::dom::parser parser;
        simdjson::dom::element root;
        if (parser.parse(doc.data(), doc.size()).get(root) != simdjson::SUCCESS) {
            state.SkipWithError("parse failed");
            break;
        }
        benchmark::DoNotOptimize(walk(root));
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(doc.size()));
}

void BM_DecodeAppSnapshot(benchmark::State& state)
{
    const std::string& doc = document();
    for (auto _ : state) {
        kelvra::JsonResult<kelvra::AppSnapshot> read =
            kelvra::AppSnapshot::fromJson(QByteArrayView(doc.data(), qsizetype(doc.size())));
        if (!read) {
            state.SkipWithError(read.error().message.toUtf8().constData());
            break;
        }
        benchmark::DoNotOptimize(read.value().items.data());
        state.PauseTiming(); // freeing the snapshot is not part of reading it
        read = {};
        state.ResumeTiming();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(doc.size()));
    state.counters["items"] = 45000;
}

// For scale only: Qt's own reader, parse alone.
void BM_QJsonDocumentParse(benchmark::State& state)
{
    const QByteArray doc = QByteArray::fromStdString(document());
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(doc).isObject());
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(doc.size()));
}

} // namespace

BENCHMARK(BM_SimdjsonParseAndWalk)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DecodeAppSnapshot)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_QJsonDocumentParse)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv)
{
    // Keep freed memory in the process. Otherwise glibc maps and unmaps every large buffer of
    // the same size afresh on each iteration, and both benchmarks mostly measure the kernel
    // zeroing pages.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);

    std::printf("document: %zu bytes\n", document().size());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
