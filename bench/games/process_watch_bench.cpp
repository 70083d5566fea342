// One pass of the process watch over the system's real process list, watching the client's fixed
// name as the launcher does at rest. The counter "processes" is the number of process ids the
// system listed during the run.
#include <benchmark/benchmark.h>

#include <cctype>
#include <filesystem>
#include <string>

#include "games/external_watch.hpp"

namespace {

double process_count() {
    namespace fs = std::filesystem;
    std::error_code ec;
    double n = 0;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (!name.empty() && std::isdigit(static_cast<unsigned char>(name.front()))) ++n;
    }
    return n;
}

void BM_ProcessWatchPass(benchmark::State& state) {
    tovik::games::ExternalGameWatch watch;
    watch.watched_names->names = {"ulmora-client.exe"};
    for (auto _ : state) {
        tovik::games::process_watch_pass(*watch.watched_names, *watch.latest_scan);
        benchmark::DoNotOptimize(watch.latest_scan->pids);
    }
    state.counters["processes"] = process_count();
}
BENCHMARK(BM_ProcessWatchPass)->Unit(benchmark::kMicrosecond);

}  // namespace
