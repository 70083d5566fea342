// A stand-in for the game client, for the launcher's tests: it starts as the launcher starts the
// game, holds the client's named mutex, takes the session from its hand-off slot through the same
// storage as the launcher, and then does what its environment tells it:
//   TOVIK_STAND_IN_RECORD=<file>       write down what it saw (one "name=value" per line)
//   TOVIK_STAND_IN_RETURN_TOKEN=<text> hand a session with this token back in the "return:" slot
//                                      (player id one up, nickname with "-back")
//   TOVIK_STAND_IN_BAN=<status>        leave a ban notice with this status in the "logout:" slot
//   TOVIK_STAND_IN_WAIT=1              wait until it is ended from outside
//   TOVIK_STAND_IN_WAIT_FOR=<file>     wait until the file exists, then go on
//   TOVIK_STAND_IN_SIGNAL=<n>          end by that signal
//   TOVIK_STAND_IN_EXIT=<code>         end with that exit code (0 otherwise)
//   TOVIK_STAND_IN_FILES_ONLY=<folder> find no credential store and keep the slots' fallback files
//                                      under this local application-data folder
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "core/session/handoff.hpp"
#include "core/session/session_store.hpp"
#include "games/client_guard.hpp"
#include "games/client_paths.hpp"  // the variable names only
#include "platform/credential_store.hpp"
#include "platform/named_mutex.hpp"
#include "platform/path_text.hpp"
#include "platform/private_file.hpp"
#include "platform/process_info.hpp"

namespace {

namespace fs = std::filesystem;
using tovik::kGameKey;

// The store of a computer where none answers.
class NoStore final : public platform::CredentialStore {
public:
    platform::CredentialStatus write(const platform::CredentialSlot&, const base::SecretBytes&) override {
        return refused();
    }
    platform::CredentialResult<base::SecretBytes> read(const platform::CredentialSlot&) override {
        return base::unexpected(platform::CredentialError{platform::CredentialErrorKind::no_storage_access, {}});
    }
    platform::CredentialStatus remove(const platform::CredentialSlot&) override { return refused(); }
    platform::CredentialStatus admit(const platform::CredentialSlot&) override { return refused(); }

private:
    static platform::CredentialStatus refused() {
        return base::unexpected(platform::CredentialError{platform::CredentialErrorKind::no_storage_access, {}});
    }
};

int number_or(const std::optional<std::string>& text, int fallback) {
    if (!text || text->empty()) return fallback;
    return std::atoi(text->c_str());
}

std::string utf8(const fs::path& path) {
    return platform::path_text(path);
}

// The store first, its file when the store refuses: the same places the launcher reads.
bool write_slot(const tovik::SessionBackends& backends, const std::string& key, std::string_view text) {
    if (auto entry = platform::CredentialEntry::open(backends.store, key)) {
        if (entry.value().set_text(text)) return true;
    }
    return tovik::write_handoff_file(backends, key, text);
}

void write_record(const fs::path& file, int argc, const std::optional<base::SecretString>& handoff) {
    const auto asset_root = platform::get_env(tovik::games::kAssetRootVariable);
    std::ofstream out(fs::path(file).concat(".part"), std::ios::trunc);
    out << "argc=" << argc << '\n'
        << "cwd=" << utf8(fs::current_path()) << '\n'
        << "asset_root=" << (asset_root ? *asset_root : "(unset)") << '\n'
        << "package_dir_present=" << (platform::get_env(tovik::games::kPackageDirVariable) ? 1 : 0) << '\n'
        << "handoff=" << (handoff ? std::string(handoff->view()) : std::string()) << '\n';
    out.close();
    // Renamed into place whole, so a test that sees the file reads all of it.
    fs::rename(fs::path(file).concat(".part"), file);
}

}  // namespace

int main(int argc, char** argv) {
    (void)argv;
    auto mutex = platform::create_named_mutex(tovik::games::kClientMutexName);
    if (!mutex) return 90;  // another client holds it

    const auto files_only = platform::get_env("TOVIK_STAND_IN_FILES_ONLY");
    std::unique_ptr<platform::CredentialStore> store;
    platform::AppDataDirs dirs = platform::user_app_data_dirs();
    if (files_only) {
        store = std::make_unique<NoStore>();
        dirs.local = fs::path(*files_only);
    } else {
        store = platform::make_system_credential_store();
    }
    const tovik::SessionBackends backends{*store, dirs};
    const auto handoff = tovik::take_handoff_entry(backends, tovik::handoff_slot_key(kGameKey));
    std::optional<tovik::SessionHandoff> session;
    if (handoff) {
        if (auto read = tovik::read_session_handoff(handoff->view())) session = std::move(*read);
    }

    if (auto token = platform::get_env("TOVIK_STAND_IN_RETURN_TOKEN")) {
        tovik::SessionHandoff back{base::SecretString(*token), session ? session->player_id + 1 : 0,
                                   session ? session->nickname + "-back" : "returned", true,
                                   tovik::unix_seconds(std::chrono::system_clock::now())};
        if (const auto text = tovik::write_session_handoff(back))
            (void)write_slot(backends, tovik::return_slot_key(kGameKey), text->view());
    }
    if (auto status = platform::get_env("TOVIK_STAND_IN_BAN")) {
        const std::string text = "{\"status\":\"" + *status +
                                 "\",\"penalties\":[{\"category\":\"cheating\",\"reason\":\"speed\",\"evidence\":null,"
                                 "\"created_at_unix_s\":1700000000,\"ban_until_unix_s\":null}]}";
        (void)write_slot(backends, tovik::logout_slot_key(kGameKey), text);
    }
    if (auto record = platform::get_env("TOVIK_STAND_IN_RECORD")) write_record(*record, argc, handoff);

    if (auto file = platform::get_env("TOVIK_STAND_IN_WAIT_FOR")) {
        std::error_code ec;
        while (!fs::exists(fs::path(*file), ec)) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (platform::get_env("TOVIK_STAND_IN_WAIT")) {
        while (true) std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    if (const int signal = number_or(platform::get_env("TOVIK_STAND_IN_SIGNAL"), 0); signal > 0) std::raise(signal);
    return number_or(platform::get_env("TOVIK_STAND_IN_EXIT"), 0);
}
