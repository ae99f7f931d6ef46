// SPDX-License-Identifier: GPL-3.0-or-later
// A book's kv.cfg of 1, 10 and 100 MB (songs with fifty runs each) read, and the one
// under the bound written back: time per read, the heap the document holds, and the
// process's peak resident size. Run one size at a time (--benchmark_filter=/10$) for
// a peak that belongs to that size alone.
#include "BookConfig.h"
#include "BookFolders.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

namespace {

long peakResidentKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_ReadBook(benchmark::State &state)
{
    CTestBooks books;
    const QString file = books.addBook("B") + BOOK_CONFIG_FILE_NAME;
    const qint64 bytes = state.range(0) * 1024 * 1024;
    if (!CTestBooks::writeFile(file, CTestBooks::practisedBook(50, bytes))) {
        state.SkipWithError("cannot write the file");
        return;
    }
    CCapturedLog quiet;
    size_t held = 0;
    for (auto _ : state) {
        const size_t before = mallinfo2().uordblks;
        CBookConfig config;
        config.read(file);
        held = mallinfo2().uordblks - before;
        benchmark::DoNotOptimize(config.root());
    }
    state.counters["fileMB"] = double(bytes) / (1024 * 1024);
    state.counters["heldMB"] = double(held) / (1024 * 1024);
    state.counters["peakRssMB"] = double(peakResidentKb()) / 1024;
}
BENCHMARK(BM_ReadBook)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WriteBook(benchmark::State &state)
{
    CTestBooks books;
    const QString file = books.addBook("B") + BOOK_CONFIG_FILE_NAME;
    if (!CTestBooks::writeFile(file, CTestBooks::practisedBook(50, state.range(0) * 1024 * 1024))) {
        state.SkipWithError("cannot write the file");
        return;
    }
    CBookConfig config;
    config.read(file);
    for (auto _ : state)
        benchmark::DoNotOptimize(config.write());
    state.counters["peakRssMB"] = double(peakResidentKb()) / 1024;
}
BENCHMARK(BM_WriteBook)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
