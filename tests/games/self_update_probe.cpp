// A stand-in launcher for the self-update test. Each start appends "version N" to the file named by
// TOVIK_PROBE_OUT. Version 1 then updates itself from the release that the TOVIK_PROBE_* variables
// describe (TOVIK_PROBE_EXE is the manifest's executable name) and appends "update staged" (exit 0) or the failure (exit 1); version 2 only notes its
// start.
#include <fstream>
#include <string>

#include "platform/process_info.hpp"

#if TOVIK_PROBE_VERSION == 1
#include <thread>

#include "core/locale/catalogues.hpp"
#include "core/locale/translate.hpp"
#include "games/jobs.hpp"
#endif

namespace {

std::string env(const char* name) { return platform::get_env(name).value_or(""); }

void note(const std::string& line) { std::ofstream(env("TOVIK_PROBE_OUT"), std::ios::app) << line << "\n"; }

}  // namespace

int main() {
    note("version " + std::to_string(TOVIK_PROBE_VERSION));
#if TOVIK_PROBE_VERSION == 1
    using namespace tovik;
    (void)locale::install_bundles(locale::build_bundle_table(locale::compiled_catalogues()));
    games::ManifestRelease release;
    release.version = "2.0.0";
    release.url = env("TOVIK_PROBE_URL");
    release.sha256 = env("TOVIK_PROBE_SHA256");
    release.signature = env("TOVIK_PROBE_SIGNATURE");
    release.exe = env("TOVIK_PROBE_EXE");
    auto [tx, rx] = engine::channel<games::GameTaskMessage>();
    games::LauncherUpdateJob job{tx, release, false, {}, env("TOVIK_PROBE_CA")};
    tx = engine::Sender<games::GameTaskMessage>(nullptr);
    std::thread worker(games::run_launcher_update, std::move(job));
    std::optional<std::string> error = std::string("no result");
    while (auto message = rx.recv())
        if (auto* finished = std::get_if<games::task::LauncherUpdateFinished>(&*message)) error = finished->error;
    worker.join();
    note(error ? "update failed: " + *error : "update staged");
    return error ? 1 : 0;
#else
    return 0;
#endif
}
