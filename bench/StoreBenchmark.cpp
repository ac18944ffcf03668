// The local store under a cache of 10,000 tracks: queuing (addMusicTask),
// progress reports and completions (updateMusicTaskProgress), and the joined
// reads the download manager runs after sign-in. Prints operations per second.

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <memory>

#include "Core/DataBase/RVDBService/RVDBCacheService.h"
#include "Core/DataBase/RVDBService/StoreConnection.h"
#include "Core/DataBase/Tool/cloudConfig.h"

namespace {

// Both the add benchmark's iteration count and the shared store's size, so the two measure tables
// of the same size.
constexpr int kTracks = 10000;

// dir is declared first, so it is built before the database is opened in it and destroyed after
// the cache and connection.
struct Store {
    QTemporaryDir dir;
    rvsync::CloudConfig config;
    rvsync::StoreConnection connection;
    std::unique_ptr<rvsync::RVDBCacheService> cache;
    // music.id as each addMusicTask call leaves it, in insertion order; the benchmarks pick tasks
    // by index into this.
    std::vector<std::int64_t> musicIds;

    Store() {
        connection.currentUid = [] { return std::string("10001"); };
        config.init(dir.filePath(QStringLiteral("ruvovesk.db")).toStdString());
        rvsync::initConn(connection, config);
        cache = std::make_unique<rvsync::RVDBCacheService>(connection);
    }

    void add(std::int64_t rid) {
        rvsync::CMusicResources music;
        music.rid = rid;
        music.uid = "10001";
        music.title = "Track " + std::to_string(rid);
        music.album = "Album";
        music.artist = "Artist";
        music.flacfilesize = 150'000'000;
        music.owner = rvsync::kOwnerDownload;
        music.dir = "/cache/users/10001/download/1000000007/Album-Artist-Track.vesk";
        rvsync::CTaskResource task;
        task.uid = "10001";
        task.name = music.title;
        task.total_size = music.flacfilesize;
        cache->addMusicTask(music, task);
        musicIds.push_back(music.id);
    }
};

// Filled once per process on first call and shared by three benchmarks, which therefore see each
// other's changes. Indices 0, 2, 4 and on are then reported at their full 150,000,000 bytes.
Store& filledStore() {
    static Store store;
    if (store.musicIds.empty()) {
        for (int i = 0; i < kTracks; ++i) store.add(i + 1);
        for (int i = 0; i < kTracks; i += 2)
            store.cache->updateMusicTaskProgress(store.musicIds[std::size_t(i)], 150'000'000,
                                                 150'000'000);
    }
    return store;
}

void AddMusicTask(benchmark::State& state) {
    // A fresh, empty store per run, so the adds measure a table growing from zero; rid counts from
    // 1.
    Store store;
    std::int64_t rid = 0;
    for (auto _ : state) store.add(++rid);
    state.counters["ops/s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(AddMusicTask)->Iterations(kTracks)->Unit(benchmark::kMicrosecond)->UseRealTime();

void UpdateProgress(benchmark::State& state) {
    Store& store = filledStore();
    std::size_t i = 0;
    for (auto _ : state) {
        // 7919 is coprime with 10,000, so each task is visited once per 10,000 iterations: indices
        // 0, 7919, 5838 and on. Progress uses i after its increment: 4096, then 8192 bytes.
        const std::int64_t id = store.musicIds[(i * 7919) % store.musicIds.size()];
        store.cache->updateMusicTaskProgress(id, std::int64_t(++i) * 4096 % 150'000'000,
                                             150'000'000);
    }
    state.counters["ops/s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(UpdateProgress)->Unit(benchmark::kMicrosecond)->UseRealTime();

void CompleteDownload(benchmark::State& state) {
    Store& store = filledStore();
    std::size_t i = 0;
    for (auto _ : state) {
        // 104729 is also coprime with 10,000: indices 0, 4729, 9458, each reported complete,
        // finished or not.
        const std::int64_t id = store.musicIds[(i++ * 104729) % store.musicIds.size()];
        store.cache->updateMusicTaskProgress(id, 150'000'000, 150'000'000);
    }
    state.counters["ops/s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(CompleteDownload)->Unit(benchmark::kMicrosecond)->UseRealTime();

void JoinedReads(benchmark::State& state) {
    Store& store = filledStore();
    // Declared once and reused by every call; musics.size() is read right after each call.
    rvsync::TaskList tasks;
    rvsync::MusicList musics;
    std::size_t rows = 0;
    for (auto _ : state) {
        store.cache->getDownloadingMusicsByOwner(tasks, musics);
        rows += musics.size();
        store.cache->getDownloadedMusicsByOwner(tasks, musics);
        rows += musics.size();
    }
    // Two reads per iteration; kIsRate divides by the wall time UseRealTime selects.
    state.counters["reads/s"] =
        benchmark::Counter(double(state.iterations()) * 2, benchmark::Counter::kIsRate);
    state.counters["rows/s"] = benchmark::Counter(double(rows), benchmark::Counter::kIsRate);
}
BENCHMARK(JoinedReads)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
