/*
 * Turns kicks, refusals, login errors and penalty records into finished text, display records and
 * short codes. Connection faults leave here as a ConnectionError whose sentence is already
 * translated, except maintenance, which travels as a bare kind. Penalty times go through one path:
 * format_penalty narrows the unsigned seconds, then format_penalty_time shifts and prints them. No
 * state is kept between calls.
 */
#include "networking/errors.hpp"

#include <fmt/format.h>

#include "core/locale/translate.hpp"
#include "engine/log/log.hpp"

namespace tovik::networking {
namespace {

using locale::FluentArgs;
using locale::translate;

template <class T>
bool is(const protocol::AuthError& e) {
    return std::holds_alternative<T>(e.value);
}

}  // namespace

ConnectionError connection_failed_error(std::string_view description) {
    return ConnectionError::refused(
        translate("network-connection-failed", FluentArgs{{"error", std::string(description)}}));
}

ConnectionError kicked_error(protocol::KickReason reason) {
    using K = protocol::KickReason;
    // A reason without its own case gets the text read_frame uses for a plain close, so a new
    // KickReason compiles without notice and shows that general sentence.
    switch (reason) {
        case K::Timeout: return ConnectionError::refused(translate("network-kicked-timeout"));
        case K::RateLimited: return ConnectionError::refused(translate("network-kicked-rate-limited"));
        case K::ServerShutdown: return ConnectionError::refused(translate("network-kicked-shutdown"));
        case K::Banned: return ConnectionError::refused(translate("network-kicked-banned"));
        default: return ConnectionError::refused(translate("network-server-closed"));
    }
}

std::string connection_error_text(const ConnectionError& error) {
    // Maintenance has an empty text, so returning error.text here would log a blank.
    if (error.kind == ConnectionError::Kind::Maintenance) return "servidor em manutenção";
    return error.text;
}

ConnectionError unexpected_server_message(const protocol::ServerMessage& message) {
    engine::log::error("Ulmora: unexpected server message: {}", protocol::format_server_message(message));
    return ConnectionError::refused(translate("network-unexpected-response"));
}

ConnectionError rejection_message(const protocol::RejectReason& reason) {
    using R = protocol::RejectReason;
    if (auto* v = std::get_if<R::VersionMismatch>(&reason.value)) {
        engine::log::warn("Ulmora: protocol v{} rejected, server is v{}", protocol::PROTOCOL_VERSION,
                          v->server_version);
        return ConnectionError::refused(translate("network-launcher-outdated"));
    }
    if (std::holds_alternative<R::ServerFull>(reason.value))
        return ConnectionError::refused(translate("network-server-full"));
    // Whatever is neither a version mismatch nor a full server ends here, so a new RejectReason
    // kind would be shown as maintenance until it gets its own branch.
    return ConnectionError::maintenance();
}

std::string format_penalty_time(std::int64_t unix_s) {
    // Clamping comes before the shift, so the lowest t is -10800 and the addition cannot overflow.
    std::int64_t t = (unix_s > 0 ? unix_s : 0) + PENALTY_TIME_OFFSET;
    std::int64_t days = t / 86400;
    std::int64_t secs = t % 86400;
    // C++ division truncates toward zero, so a negative t needs a borrowed day: for input 0, t =
    // -10800 gives days 0 and secs -10800, which become -1 and 75600, printed as 1969-12-31 21:00.
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    // Civil date from days since 1970-01-01 (proleptic Gregorian).
    std::int64_t z = days + 719468;
    // Years are counted from 1 March, so the leap day falls last. Input 10800 gives days 0 and z
    // 719468: era 4, doe 135080, yoe 369, doy 306, mp 10, hence day 1, month 1.
    std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    std::int64_t doe = z - era * 146097;
    std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t y = yoe + era * 400;
    std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    std::int64_t mp = (5 * doy + 2) / 153;
    std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    // January and February close the March-based year, so they belong to the next calendar year:
    // 1969 becomes 1970 in the example above.
    if (m <= 2) ++y;
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}", y, m, d, secs / 3600, (secs % 3600) / 60);
}

PenaltyDisplay format_penalty(const protocol::Penalty& penalty) {
    // A plain cast of a value above INT64_MAX would turn negative and then read as time 0, showing
    // a far-off end as a date in 1969.
    auto clamp = [](std::uint64_t v) {
        return v > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(v);
    };
    PenaltyDisplay out;
    out.category = penalty.category;
    out.reason = penalty.reason;
    out.evidence = penalty.evidence;
    out.created_at = format_penalty_time(clamp(penalty.created_at_unix_s));
    out.ends_at = penalty.ban_until_unix_s ? format_penalty_time(clamp(*penalty.ban_until_unix_s))
                                           : translate("penalty-permanent");
    return out;
}

std::optional<std::string> ban_code(const protocol::AuthError& error) {
    if (auto* b = std::get_if<protocol::AuthError::Banned>(&error.value)) return b->until_unix_s ? "B" : "Bp";
    return std::nullopt;
}

std::string account_status_code(protocol::PlayerStatus status) {
    using S = protocol::PlayerStatus;
    // Without a default label the compiler can warn when a new status has no code; the return
    // below covers values outside the enum.
    switch (status) {
        case S::Normal: return "N";
        case S::Vip: return "V";
        case S::CommBanned: return "C";
        case S::Analysis: return "A";
        case S::Moderator: return "M";
        case S::Admin: return "Ad";
    }
    return "N";
}

std::string auth_error_message(const protocol::AuthError& error, std::uint32_t retry_after_s) {
    using E = protocol::AuthError;
    if (is<E::RateLimited>(error)) {
        // Zero seconds means there is no wait to name, so the general text is used instead of "0
        // seconds".
        if (retry_after_s > 0)
            return translate("auth-error-retry-after", FluentArgs{{"seconds", static_cast<double>(retry_after_s)}});
        return translate("auth-error-generic");
    }
    if (is<E::SessionExpired>(error)) return translate("session-expired");
    if (is<E::ServiceUnavailable>(error)) return translate("auth-error-service-unavailable");
    if (is<E::CodeExpired>(error)) return translate("auth-error-code-expired");
    if (is<E::MachineInUse>(error)) return translate("auth-error-machine-in-use");
    if (is<E::HardwareUnderReview>(error)) return translate("auth-error-hardware-under-review");
    // Kinds not tested above, Banned among them, share the general text; ban_code is what tells a
    // ban apart.
    return translate("auth-error-generic");
}

}  // namespace tovik::networking
