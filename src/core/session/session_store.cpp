/*
 * Saves, loads, clears and migrates a player's session, one per game key. A session is kept as two
 * credentials, the token and its meta, or as a single JSON file when the credentials cannot be
 * written. Loading looks in the same order as saving, and each success with the credentials also
 * clears the file. A session found only under the legacy key is saved again under the current one
 * before the legacy copy is cleared.
 */
#include "core/session/session_store.hpp"

#include "engine/log/log.hpp"

#include <fmt/format.h>

#include <array>

namespace tovik {

namespace log = engine::log;
using platform::CredentialEntry;

namespace {

// Every log line of this module, in one place.
namespace lines {
constexpr std::string_view kTokenEntryFailed = "Failed to create keyring token entry: {}";
constexpr std::string_view kMetaEntryFailed = "Failed to create keyring meta entry: {}";
constexpr std::string_view kMetaSerializeFailed = "Failed to serialize session meta: {}";
constexpr std::string_view kTokenStoreFailed = "Failed to store refresh token in keyring: {}";
constexpr std::string_view kMetaStoreFailed = "Failed to store session meta in keyring: {}";
constexpr std::string_view kSavedToKeyring = "Session saved to keyring for player_id={}";
constexpr std::string_view kFallingBack =
    "Keyring unavailable, falling back to a PLAINTEXT session file in the config dir (owner-only permissions; "
    "refresh token readable by any process of this user)";
constexpr std::string_view kNoConfigDir = "Could not determine config directory for fallback session storage";
constexpr std::string_view kDirFailed = "Failed to create session directory: {}";
constexpr std::string_view kFileSerializeFailed = "Failed to serialize fallback session: {}";
constexpr std::string_view kFileWriteFailed = "Failed to write fallback session file: {}";
constexpr std::string_view kSavedToFile = "Session saved to fallback file for player_id={}";
constexpr std::string_view kMetaParseFailed = "Failed to parse keyring session meta: {}";
constexpr std::string_view kKeyringEmptyFields = "Keyring session has empty required fields, ignoring";
constexpr std::string_view kLoadedFromKeyring = "Session loaded from keyring for player_id={}";
constexpr std::string_view kFileParseFailed = "Failed to parse fallback session file: {}";
constexpr std::string_view kFileEmptyFields = "Fallback session file has empty required fields, ignoring";
constexpr std::string_view kLoadedFromFile = "Session loaded from fallback file for player_id={}";
constexpr std::string_view kCleared = "Session cleared from all backends";
constexpr std::string_view kFileRemoveFailed = "Failed to remove fallback session file: {}";
constexpr std::string_view kFileCleared = "Fallback session file cleared";
constexpr std::string_view kMigrated = "Session migrated from {} to {}";
}  // namespace lines

constexpr std::string_view kRoamingFolder = "tovik-launcher";

// With the game key "abc" the two credentials are "session:abc:refresh_token" and
// "session:abc:meta". Sessions already stored are found by these names, so changing either one
// makes them unreachable.
std::string token_key(std::string_view game_key) { return fmt::format("session:{}:refresh_token", game_key); }
std::string meta_key(std::string_view game_key) { return fmt::format("session:{}:meta", game_key); }

// Saves and tells whether the session reached the store or the file.
bool store_session(const SessionBackends& b, std::string_view game_key, base::SecretString refresh_token,
                   std::int32_t player_id, std::string nickname) {
    // One time for both records, so the store and the file never disagree about the save.
    const std::int64_t saved_at = unix_seconds(b.clock());

    // True only when both credentials were written. Both entries are opened and the meta is
    // serialised before the first write, so a failure in those steps leaves an already stored pair
    // untouched.
    const bool in_store = [&] {
        auto token_entry = session_token_entry(b.store, game_key);
        if (!token_entry) {
            log::warn(lines::kTokenEntryFailed, token_entry.error().text());
            return false;
        }
        auto meta_entry = session_meta_entry(b.store, game_key);
        if (!meta_entry) {
            log::warn(lines::kMetaEntryFailed, meta_entry.error().text());
            return false;
        }
        // The nickname is copied and the token below is only viewed, because the file fallback
        // still needs both if the store refuses.
        auto meta = write_session_meta(SessionMeta{player_id, nickname, saved_at});
        if (!meta) {
            log::warn(lines::kMetaSerializeFailed, "a text is not valid UTF-8");
            return false;
        }
        // The token is set before the meta, so a refusal here ends the attempt with the meta still
        // untouched.
        if (auto set = token_entry.value().set_text(refresh_token.view()); !set) {
            log::warn(lines::kTokenStoreFailed, set.error().text());
            return false;
        }
        if (auto set = meta_entry.value().set_text(meta->view()); !set) {
            log::warn(lines::kMetaStoreFailed, set.error().text());
            // A token without its meta would never load; an older meta left behind is harmless.
            (void)token_entry.value().delete_credential();
            return false;
        }
        return true;
    }();
    if (in_store) {
        log::debug(lines::kSavedToKeyring, player_id);
        // The credentials now hold the newest session, so a file from an earlier fallback would
        // only keep an outdated token on disk.
        clear_fallback_session_file(b, game_key);
        return true;
    }

    log::warn(lines::kFallingBack);
    const auto path = fallback_session_path(b.dirs, game_key);
    if (!path) {
        log::warn(lines::kNoConfigDir);
        return false;
    }
    if (auto made = platform::create_private_dirs(path->parent_path()); !made) {
        log::warn(lines::kDirFailed, made.error().text());
        return false;
    }
    // The file has no second slot, so the token and the meta fields go into one record. This is
    // the last use of the token, which is why it can be moved.
    const auto text = write_fallback_session(FallbackSession{std::move(refresh_token), player_id, nickname, saved_at});
    if (!text) {
        log::warn(lines::kFileSerializeFailed, "a text is not valid UTF-8");
        return false;
    }
    if (auto written = platform::write_private_file(*path, text->view()); !written) {
        log::warn(lines::kFileWriteFailed, written.error().text());
        return false;
    }
    log::debug(lines::kSavedToFile, player_id);
    return true;
}

}  // namespace

// Whole seconds since the Unix epoch, with the fraction cut off: 1999 ms gives 1. A clock set
// before 1970 gives 0, so the times written to the records are never negative.
std::int64_t unix_seconds(std::chrono::system_clock::time_point t) {
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
    return s < 0 ? 0 : static_cast<std::int64_t>(s);
}

// The token is not part of this record, as store_session sets it as a credential of its own. None
// is returned if the writer failed on any field.
std::optional<base::SecretString> write_session_meta(const SessionMeta& meta) {
    json::Writer w;
    w.begin_object();
    w.key("player_id");
    w.integer(meta.player_id);
    w.key("nickname");
    w.string(meta.nickname);
    w.key("saved_at");
    w.integer(meta.saved_at);
    w.end_object();
    if (!w.ok()) return std::nullopt;
    return w.take();
}

// The single-file form: the same fields as the meta, with the token in front.
std::optional<base::SecretString> write_fallback_session(const FallbackSession& session) {
    json::Writer w;
    w.begin_object();
    w.key("refresh_token");
    w.string(session.refresh_token.view());
    w.key("player_id");
    w.integer(session.player_id);
    w.key("nickname");
    w.string(session.nickname);
    w.key("saved_at");
    w.integer(session.saved_at);
    w.end_object();
    if (!w.ok()) return std::nullopt;
    return w.take();
}

json::Parsed<SessionMeta> read_session_meta(std::string_view text) {
    SessionMeta meta;
    // The names have to stay those of write_session_meta, which also wrote the records already in
    // the store.
    const std::array<json::Field, 3> fields{{
        {"player_id", true, [&](json::Reader& r) { return r.read_i32(meta.player_id); }},
        {"nickname", true, [&](json::Reader& r) { return r.read_string(meta.nickname); }},
        {"saved_at", true, [&](json::Reader& r) { return r.read_i64(meta.saved_at); }},
    }};
    if (auto read = json::read_document(text, "struct SessionMeta", fields); !read)
        return base::unexpected(std::move(read).error());
    return meta;
}

json::Parsed<FallbackSession> read_fallback_session(std::string_view text) {
    FallbackSession session;
    // These four names pair with write_fallback_session in the same way. On failure the partly
    // filled session is dropped and only the error is returned.
    const std::array<json::Field, 4> fields{{
        {"refresh_token", true, [&](json::Reader& r) { return r.read_string(session.refresh_token); }},
        {"player_id", true, [&](json::Reader& r) { return r.read_i32(session.player_id); }},
        {"nickname", true, [&](json::Reader& r) { return r.read_string(session.nickname); }},
        {"saved_at", true, [&](json::Reader& r) { return r.read_i64(session.saved_at); }},
    }};
    if (auto read = json::read_document(text, "struct FallbackSession", fields); !read)
        return base::unexpected(std::move(read).error());
    return session;
}

std::optional<std::filesystem::path> fallback_session_path(const platform::AppDataDirs& dirs,
                                                           std::string_view game_key) {
    // Without a roaming folder there is no fallback at all: saving gives up with a log line, while
    // loading and clearing treat it as no file.
    if (!dirs.roaming) return std::nullopt;
    std::string name = fmt::format("session-{}.json", game_key);
    for (char& c : name) {
        // "abc#1" gives "session-abc-1.json". A '#' and a '-' end up the same, so two game keys
        // must differ in more than that to get separate files.
        if (c == '#') c = '-';
    }
    // The key is ours, but a separator in it must still not lead out of the folder.
    if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos) return std::nullopt;
    return *dirs.roaming / kRoamingFolder / name;
}

platform::CredentialResult<CredentialEntry> session_token_entry(platform::CredentialStore& store,
                                                                std::string_view game_key) {
    return CredentialEntry::open(store, token_key(game_key));
}

platform::CredentialResult<CredentialEntry> session_meta_entry(platform::CredentialStore& store,
                                                               std::string_view game_key) {
    return CredentialEntry::open(store, meta_key(game_key));
}

// The outcome is dropped, so a caller learns of a failed save only from the log. The migration
// calls store_session itself, because it must know the result before it clears anything.
void save_session(const SessionBackends& b, std::string_view game_key, base::SecretString refresh_token,
                  std::int32_t player_id, std::string nickname) {
    (void)store_session(b, game_key, std::move(refresh_token), player_id, std::move(nickname));
}

// A complete pair in the store wins over the file. Any gap in the pair, from an entry that does
// not open to an empty nickname, leads on to the file, and the incomplete credentials are left in
// place.
std::optional<StoredSession> load_session(const SessionBackends& b, std::string_view game_key) {
    // Entries that do not open and texts that cannot be fetched are passed over without a log
    // line; a meta that does not parse and empty required fields are logged.
    auto from_store = [&]() -> std::optional<StoredSession> {
        auto token_entry = session_token_entry(b.store, game_key);
        if (!token_entry) return std::nullopt;
        auto meta_entry = session_meta_entry(b.store, game_key);
        if (!meta_entry) return std::nullopt;
        // Held in a secret buffer: when it is not returned it is wiped on the way out.
        auto token = token_entry.value().get_text();
        if (!token) return std::nullopt;
        auto meta_text = meta_entry.value().get_text();
        if (!meta_text) return std::nullopt;
        auto meta = read_session_meta(meta_text.value().view());
        if (!meta) {
            log::warn(lines::kMetaParseFailed, meta.error().message);
            return std::nullopt;
        }
        auto& m = *meta;
        // Only the two texts are checked; a player id or save time of 0 is accepted.
        if (token.value().empty() || m.nickname.empty()) {
            log::warn(lines::kKeyringEmptyFields);
            return std::nullopt;
        }
        return StoredSession{std::move(token.value()), std::move(m.nickname), m.saved_at, m.player_id};
    };
    if (auto session = from_store()) {
        log::debug(lines::kLoadedFromKeyring, session->player_id);
        // store_session clears the file too, but that removal can fail, so each successful load
        // from the store tries again.
        clear_fallback_session_file(b, game_key);
        return session;
    }

    const auto path = fallback_session_path(b.dirs, game_key);
    if (!path) return std::nullopt;
    auto text = platform::read_private_file(*path);
    // A failed read and bytes that are not UTF-8 both count as no session, without a log line. The
    // check comes before parsing, so the parser only sees valid UTF-8.
    if (!text || !json::is_valid_utf8(text.value().view())) return std::nullopt;
    auto record = read_fallback_session(text.value().view());
    if (!record) {
        log::warn(lines::kFileParseFailed, record.error().message);
        return std::nullopt;
    }
    auto& f = *record;
    if (f.refresh_token.empty() || f.nickname.empty()) {
        log::warn(lines::kFileEmptyFields);
        return std::nullopt;
    }
    log::debug(lines::kLoadedFromFile, f.player_id);
    // The file stays: it is the only copy until a later save reaches the store.
    return StoredSession{std::move(f.refresh_token), std::move(f.nickname), f.saved_at, f.player_id};
}

void clear_session(const SessionBackends& b, std::string_view game_key) {
    // A slot that is already gone, or a store that cannot be reached, leaves nothing more to clear.
    if (auto entry = session_token_entry(b.store, game_key)) (void)entry.value().delete_credential();
    // Each place is tried on its own, so a token that cannot be deleted does not keep the meta or
    // the file from being cleared.
    if (auto entry = session_meta_entry(b.store, game_key)) (void)entry.value().delete_credential();
    clear_fallback_session_file(b, game_key);
    log::debug(lines::kCleared);
}

// A failed removal is logged and not reported to the caller, so a save or load that has already
// succeeded with the store is not turned into a failure.
void clear_fallback_session_file(const SessionBackends& b, std::string_view game_key) {
    const auto path = fallback_session_path(b.dirs, game_key);
    if (!path) return;
    const auto removed = platform::zero_and_delete_file(*path);
    if (!removed) {
        log::warn(lines::kFileRemoveFailed, removed.error().text());
        return;
    }
    // Only a real deletion is logged. Saving and loading call this after every success with the
    // store, whether or not a file exists.
    if (*removed == platform::Deletion::deleted) log::debug(lines::kFileCleared);
}

// The legacy key is looked at only when the current key yields nothing, so a session under the
// current key is never replaced by an older one.
std::optional<StoredSession> load_session_with_migration(const SessionBackends& b) {
    if (auto current = load_session(b, kGameKey)) return current;
    auto legacy = load_session(b, kLegacyGameKey);
    if (!legacy) return std::nullopt;
    // The token and nickname are copied, because the legacy session is still returned below. The
    // legacy copy is cleared only after the new one was stored, in the store or in the file; if
    // both fail it stays, and the next load tries the migration again.
    if (store_session(b, kGameKey, legacy->refresh_token, legacy->player_id, legacy->nickname)) {
        clear_session(b, kLegacyGameKey);
        log::info(lines::kMigrated, kLegacyGameKey, kGameKey);
    }
    // Returned even when saving under the new key failed, so the session can be used either way.
    // It carries the legacy save time, while the copy just stored has the time of the migration.
    return legacy;
}

}  // namespace tovik
