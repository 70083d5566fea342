#pragma once
// The stored session of a game: the refresh token and its meta record in two credential-store
// slots, with an owner-only JSON file in the roaming application-data folder when the store
// refuses. Every operation logs and absorbs its own failures; callers see at most that no session
// came back.
#include "core/json_reader.hpp"
#include "platform/credential_store.hpp"
#include "platform/private_file.hpp"
#include "base/secret.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tovik {

inline constexpr std::string_view kGameKey = "ulmora";
// Read and cleared only, by the migration in load_session_with_migration.
inline constexpr std::string_view kLegacyGameKey = "ul-mora";

using WallClock = std::function<std::chrono::system_clock::time_point()>;

// Whole seconds since 1970-01-01 UTC; 0 for a clock set before 1970.
std::int64_t unix_seconds(std::chrono::system_clock::time_point t);

// What the session and hand-off operations work on. The shell passes the system store, the
// user's folders and the system clock; tests pass a fake store, temporary folders and a fixed time.
struct SessionBackends {
    platform::CredentialStore& store;
    platform::AppDataDirs dirs;
    WallClock clock = [] { return std::chrono::system_clock::now(); };
};

struct StoredSession {
    base::SecretString refresh_token;
    std::string nickname;
    std::int64_t saved_at = 0;
    std::int32_t player_id = 0;
};

// The JSON record of the slot "session:<game key>:meta".
struct SessionMeta {
    std::int32_t player_id = 0;
    std::string nickname;
    std::int64_t saved_at = 0;
};

// The JSON record of the fallback file.
struct FallbackSession {
    base::SecretString refresh_token;
    std::int32_t player_id = 0;
    std::string nickname;
    std::int64_t saved_at = 0;
};

// Compact JSON, keys in field order; none when a text is not valid UTF-8.
std::optional<base::SecretString> write_session_meta(const SessionMeta& meta);
std::optional<base::SecretString> write_fallback_session(const FallbackSession& session);
[[nodiscard]] json::Parsed<SessionMeta> read_session_meta(std::string_view text);
[[nodiscard]] json::Parsed<FallbackSession> read_fallback_session(std::string_view text);

// "<roaming>/tovik-launcher/session-<game key, '#' as '-'>.json"; none without a roaming folder.
std::optional<std::filesystem::path> fallback_session_path(const platform::AppDataDirs& dirs,
                                                           std::string_view game_key);

platform::CredentialResult<platform::CredentialEntry> session_token_entry(platform::CredentialStore& store,
                                                                          std::string_view game_key);
platform::CredentialResult<platform::CredentialEntry> session_meta_entry(platform::CredentialStore& store,
                                                                         std::string_view game_key);

void save_session(const SessionBackends& backends, std::string_view game_key, base::SecretString refresh_token,
                  std::int32_t player_id, std::string nickname);
std::optional<StoredSession> load_session(const SessionBackends& backends, std::string_view game_key);
void clear_session(const SessionBackends& backends, std::string_view game_key);
void clear_fallback_session_file(const SessionBackends& backends, std::string_view game_key);

// The callers' form: a session is always saved under the current game key.
inline void save_session(const SessionBackends& backends, base::SecretString refresh_token, std::int32_t player_id,
                         std::string nickname) {
    save_session(backends, kGameKey, std::move(refresh_token), player_id, std::move(nickname));
}

// The start-up load: the session of the current key, else the one of the legacy key, which is
// then saved under the current key and cleared under the legacy one. The legacy session is kept
// when the save reached neither the store nor the file, so that its only copy is not lost.
std::optional<StoredSession> load_session_with_migration(const SessionBackends& backends);

}  // namespace tovik
