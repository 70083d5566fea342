/*
 * Passes a session to the game client and collects what the client leaves, through named slots
 * held as a credential or as a JSON file. Writing turns the record into JSON, tries the store and
 * falls back to the file; taking looks in the same order. A taken text is removed from its slot
 * before it is parsed, so a malformed record is not kept for a second try.
 */
#include "core/session/handoff.hpp"

#include "engine/log/log.hpp"

#include <fmt/format.h>

#include <array>

namespace tovik {

namespace log = engine::log;
using platform::CredentialEntry;

namespace {

// Every log line of this module, in one place.
namespace lines {
constexpr std::string_view kEntryError = "Keyring entry error for {}: {} — using file fallback";
constexpr std::string_view kStoreRefused = "Keyring unavailable for {}: {} — using file fallback";
constexpr std::string_view kInvalidSlot = "Invalid session slot {}: {}";
}  // namespace lines

}  // namespace

// The prefixes keep the three slots of one game key apart, in the store and, through
// handoff_file_path, on disk.
std::string handoff_slot_key(std::string_view game_key) { return fmt::format("handoff:{}", game_key); }
std::string return_slot_key(std::string_view game_key) { return fmt::format("return:{}", game_key); }
std::string logout_slot_key(std::string_view game_key) { return fmt::format("logout:{}", game_key); }

std::optional<std::filesystem::path> handoff_file_path(const platform::AppDataDirs& dirs, std::string_view slot_key) {
    if (!dirs.local) return std::nullopt;
    std::string name = fmt::format("{}.json", slot_key);
    for (char& c : name) {
        // Windows does not allow a colon in a file name, so "return:abc" becomes
        // "return_abc.json".
        if (c == ':') c = '_';
    }
    // The key is ours, but a separator in it must still not lead out of the folder.
    if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos) return std::nullopt;
    return *dirs.local / "Tovik" / "handoff" / name;
}

std::optional<base::SecretString> write_session_handoff(const SessionHandoff& h) {
    json::Writer w;
    w.begin_object();
    w.key("refresh_token");
    w.string(h.refresh_token.view());
    w.key("player_id");
    w.integer(h.player_id);
    w.key("nickname");
    w.string(h.nickname);
    w.key("persistent");
    w.boolean(h.persistent);
    w.key("created_at");
    w.integer(h.created_at);
    w.end_object();
    // The writer is asked once, after the last field, so a failure in one field discards the whole
    // record and no partial JSON gets out.
    if (!w.ok()) return std::nullopt;
    return w.take();
}

json::Parsed<SessionHandoff> read_session_handoff(std::string_view text) {
    SessionHandoff h;
    // The names mirror those in write_session_handoff, so both lists have to change together. The
    // lambdas fill h in place; a failed read returns the error and drops whatever h had received.
    const std::array<json::Field, 5> fields{{
        {"refresh_token", true, [&](json::Reader& r) { return r.read_string(h.refresh_token); }},
        {"player_id", true, [&](json::Reader& r) { return r.read_i32(h.player_id); }},
        {"nickname", true, [&](json::Reader& r) { return r.read_string(h.nickname); }},
        {"persistent", true, [&](json::Reader& r) { return r.read_bool(h.persistent); }},
        {"created_at", true, [&](json::Reader& r) { return r.read_i64(h.created_at); }},
    }};
    if (auto read = json::read_document(text, "struct SessionHandoff", fields); !read)
        return base::unexpected(std::move(read).error());
    return h;
}

namespace {

[[nodiscard]] json::ReadStatus read_penalty(json::Reader& reader, BanNoticePenalty& p) {
    auto text = [](json::Reader& r, std::string& v) { return r.read_string(v); };
    // Times are Unix seconds and never negative.
    auto u64 = [](json::Reader& r, std::uint64_t& v) { return r.read_u64(v); };
    // The three std::optional members are wrapped so that they can stay unset, while the category
    // and the creation time are read straight into plain members.
    const std::array<json::Field, 5> fields{{
        {"category", true, [&](json::Reader& r) { return r.read_string(p.category); }},
        {"reason", false, json::optional_value(p.reason, text)},
        {"evidence", false, json::optional_value(p.evidence, text)},
        {"created_at_unix_s", true, [&](json::Reader& r) { return r.read_u64(p.created_at_unix_s); }},
        {"ban_until_unix_s", false, json::optional_value(p.ban_until_unix_s, u64)},
    }};
    return json::read_record(reader, "struct BanNoticePenalty", fields);
}

}  // namespace

json::ReadStatus read_ban_notice_penalties(json::Reader& reader, std::vector<BanNoticePenalty>& out) {
    // A vector used before is emptied first, so penalties of two notices never mix.
    out.clear();
    return reader.read_array("a sequence of BanNoticePenalty", [&](json::Reader& r) {
        // Each element starts from a fresh penalty, so an unset reason or end time cannot carry
        // over from the one before. When an element fails it is not added, but those already read
        // stay in the list.
        BanNoticePenalty p;
        if (auto read = read_penalty(r, p); !read) return read;
        out.push_back(std::move(p));
        return json::ReadStatus{};
    });
}

json::Parsed<BanNotice> read_ban_notice(std::string_view text) {
    BanNotice notice;
    const std::array<json::Field, 2> fields{{
        {"status", true, [&](json::Reader& r) { return r.read_string(notice.status); }},
        {"penalties", true, [&](json::Reader& r) { return read_ban_notice_penalties(r, notice.penalties); }},
    }};
    if (auto read = json::read_document(text, "struct BanNotice", fields); !read)
        return base::unexpected(std::move(read).error());
    return notice;
}

bool write_handoff(const SessionBackends& b, std::string_view game_key, const base::SecretString& refresh_token,
                   std::int32_t player_id, std::string_view nickname, bool persistent) {
    const std::int64_t created_at = unix_seconds(b.clock());
    const std::string key = handoff_slot_key(game_key);
    // Both the record and its text are secret buffers, wiped on every way out of here.
    const auto text =
        write_session_handoff(SessionHandoff{refresh_token, player_id, std::string(nickname), persistent, created_at});
    // Nothing has been written or removed up to here, so a record that cannot be serialised leaves
    // an earlier handoff as it was.
    if (!text) return false;

    // The store can refuse at opening or only when the text is set. Both cases write the file
    // under the same slot key, which is where take_handoff_entry looks second.
    auto entry = CredentialEntry::open(b.store, key);
    if (!entry) {
        log::warn(lines::kEntryError, key, entry.error().text());
        return write_handoff_file(b, key, text->view());
    }
    if (auto set = entry.value().set_text(text->view()); !set) {
        log::warn(lines::kStoreRefused, key, set.error().text());
        return write_handoff_file(b, key, text->view());
    }
    // A file from an earlier fallback must not stay beside the credential.
    remove_handoff_file(b, key);
    return true;
}

// Takes a full slot key, as handoff_slot_key and its siblings return it, not the bare game key
// that write_handoff takes.
void delete_handoff(const SessionBackends& b, std::string_view slot_key) {
    // Best effort: a slot that is missing or out of reach has nothing left to hand over.
    if (auto entry = CredentialEntry::open(b.store, slot_key)) (void)entry.value().delete_credential();
    // Runs whatever the store answered, since the slot may sit in either place.
    remove_handoff_file(b, slot_key);
}

void remove_handoff_file(const SessionBackends& b, std::string_view slot_key) {
    const auto path = handoff_file_path(b.dirs, slot_key);
    if (!path) return;
    (void)platform::zero_and_delete_file(*path);  // a file that stays is removed at the next delete
}

// Creates the folder on demand, as handoff_file_path only computes a name. A missing local folder,
// a refused key, a failed folder and a failed write all come back as false, without a log line.
bool write_handoff_file(const SessionBackends& b, std::string_view slot_key, std::string_view text) {
    const auto path = handoff_file_path(b.dirs, slot_key);
    if (!path) return false;
    if (!platform::create_private_dirs(path->parent_path())) return false;
    return platform::write_private_file(*path, text).has_value();
}

// A text from the store wins, and the file is then removed unread. An entry that opens but yields
// no text still leads on to the file, just like one that does not open.
std::optional<base::SecretString> take_handoff_entry(const SessionBackends& b, std::string_view slot_key) {
    if (auto entry = CredentialEntry::open(b.store, slot_key)) {
        if (auto text = entry.value().get_text()) {
            (void)entry.value().delete_credential();  // taken already; a left-over slot is read once more at most
            remove_handoff_file(b, slot_key);
            return std::move(text.value());
        }
    }
    const auto path = handoff_file_path(b.dirs, slot_key);
    if (!path) return std::nullopt;
    auto text = platform::read_private_file(*path);
    // A file that cannot be read as UTF-8 text stays for the next delete_handoff.
    if (!text || !json::is_valid_utf8(text.value().view())) return std::nullopt;
    remove_handoff_file(b, slot_key);
    return std::move(text.value());
}

// An empty slot, a malformed record and an empty token all come back as none, and only the
// malformed record is logged. By then the slot has already been taken, so calling again does not
// bring the record back.
std::optional<SessionHandoff> take_returned_session(const SessionBackends& b, std::string_view game_key) {
    const std::string key = return_slot_key(game_key);
    const auto text = take_handoff_entry(b, key);
    if (!text) return std::nullopt;
    auto record = read_session_handoff(text->view());
    if (!record) {
        log::warn(lines::kInvalidSlot, key, record.error().message);
        return std::nullopt;
    }
    auto& h = *record;
    if (h.refresh_token.empty()) return std::nullopt;
    // h is a reference into the parsed result, so without the move the record and its token would
    // be copied.
    return std::move(h);
}

// Keeps "no mark" apart from "a mark that cannot be parsed", so a caller still learns of the
// logout when its details are lost. A fallback file that is not valid UTF-8 counts as no mark,
// because take_handoff_entry returns nothing for it.
TakenBanNotice take_ban_notice(const SessionBackends& b, std::string_view game_key) {
    const auto text = take_handoff_entry(b, logout_slot_key(game_key));
    if (!text) return NoLogoutMark{};
    auto notice = read_ban_notice(text->view());
    if (!notice) return UnreadableLogoutMark{};
    return *std::move(notice);
}

}  // namespace tovik
