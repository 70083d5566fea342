#pragma once
// The session handed to the game client and what the client leaves behind, in the slots
// "handoff:", "return:" and "logout:" followed by the game key: the credential store first, an
// owner-only file under "<local>/Tovik/handoff" when the store refuses. The launcher and the client
// share the slots without a lock; whatever is taken is removed at once from both places.
#include "core/json_reader.hpp"
#include "core/session/session_store.hpp"
#include "base/secret.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tovik {

struct SessionHandoff {
    base::SecretString refresh_token;
    std::int32_t player_id = 0;
    std::string nickname;
    bool persistent = false;
    std::int64_t created_at = 0;
};

struct BanNoticePenalty {
    std::string category;
    std::optional<std::string> reason;
    std::optional<std::string> evidence;
    std::uint64_t created_at_unix_s = 0;
    std::optional<std::uint64_t> ban_until_unix_s;  // none: permanent
    bool operator==(const BanNoticePenalty&) const = default;
};

struct BanNotice {
    std::string status;
    std::vector<BanNoticePenalty> penalties;
    bool operator==(const BanNotice&) const = default;
};

// The outcomes of take_ban_notice.
struct NoLogoutMark {};
struct UnreadableLogoutMark {};
using TakenBanNotice = std::variant<NoLogoutMark, UnreadableLogoutMark, BanNotice>;

std::string handoff_slot_key(std::string_view game_key);  // "handoff:<game key>"
std::string return_slot_key(std::string_view game_key);   // "return:<game key>"
std::string logout_slot_key(std::string_view game_key);   // "logout:<game key>"

// "<local>/Tovik/handoff/<slot key, ':' as '_'>.json"; none without a local folder.
std::optional<std::filesystem::path> handoff_file_path(const platform::AppDataDirs& dirs, std::string_view slot_key);

// Compact JSON, keys in field order; none when a text is not valid UTF-8.
std::optional<base::SecretString> write_session_handoff(const SessionHandoff& handoff);
[[nodiscard]] json::Parsed<SessionHandoff> read_session_handoff(std::string_view text);
[[nodiscard]] json::Parsed<BanNotice> read_ban_notice(std::string_view text);
// The list of penalties of a notice, read at the reader's position.
[[nodiscard]] json::ReadStatus read_ban_notice_penalties(json::Reader& reader, std::vector<BanNoticePenalty>& out);

// Writes the "handoff:" slot for the client; false when neither the store nor the file took it.
[[nodiscard]] bool write_handoff(const SessionBackends& backends, std::string_view game_key,
                                 const base::SecretString& refresh_token, std::int32_t player_id,
                                 std::string_view nickname, bool persistent);
// Removes the slot from the store and its file; every error is ignored.
void delete_handoff(const SessionBackends& backends, std::string_view slot_key);
void remove_handoff_file(const SessionBackends& backends, std::string_view slot_key);
[[nodiscard]] bool write_handoff_file(const SessionBackends& backends, std::string_view slot_key,
                                      std::string_view text);
// Reads a slot (the store first, else its file) and removes it from both places.
std::optional<base::SecretString> take_handoff_entry(const SessionBackends& backends, std::string_view slot_key);

std::optional<SessionHandoff> take_returned_session(const SessionBackends& backends, std::string_view game_key);
TakenBanNotice take_ban_notice(const SessionBackends& backends, std::string_view game_key);

// The callers' forms, for the current game key.
inline std::optional<SessionHandoff> take_returned_session(const SessionBackends& backends) {
    return take_returned_session(backends, kGameKey);
}
inline TakenBanNotice take_ban_notice(const SessionBackends& backends) { return take_ban_notice(backends, kGameKey); }

}  // namespace tovik
