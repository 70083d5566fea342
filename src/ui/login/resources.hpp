#pragma once
// Shared state of the login screen and the sign-in flow, the action carried by the screen's
// buttons, and the markers by which systems find the screen's entities. The player's session the
// screen shows is the launcher's (session/session_data.hpp).
//
// Secrets (the form's passwords and registration ticket) are wiping strings:
// replacing, clearing or releasing one zeroes its whole buffer before the memory is given back.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>

#include "base/secret.hpp"
#include "core/locale/language.hpp"
#include "engine/app/channel.hpp"
#include "engine/ui/assets.hpp"
#include "games/library.hpp"
#include "networking/background.hpp"
#include "networking/legal.hpp"
#include "session/session_data.hpp"

namespace tovik::ui::login {

// Most of the screen's systems read or change the session; they name it as their own.
using session::GameSessions;
using session::SessionData;

struct LoginFormData {
    std::string email;
    base::SecretString password;
    base::SecretString password_confirm;
    std::optional<std::string> validation_error;
    std::optional<base::SecretString> registration_ticket;
    bool loading = false;
    bool keep_login = false;
    bool register_mode = false;
    bool error_on_password = false;
    bool resend_pending = false;
};

struct ResendCooldown {
    float until = 0.0f;  // seconds on the frame clock's elapsed time
    bool restart = false;
};

// The legal-text download of the terms overlay and its last good answer. The receiver's channel
// keeps its own lock, so the worker's end and this one never race.
struct TermsLoader {
    std::optional<engine::Receiver<networking::LegalTextsResult>> receiver;
    std::optional<locale::Language> cached_language;
    std::optional<std::pair<networking::LegalDocument, networking::LegalDocument>> cached;  // terms, privacy
    std::optional<locale::Language> pending_language;                                       // none: nothing in flight
    // The certificate authorities a download trusts: empty, as in the launcher, for the system's;
    // tests name their loopback server's authority here.
    std::string ca_file;

    bool holds(locale::Language language) const { return cached && cached_language == language; }
};

// The background picture's worker and what it has delivered.
struct BackgroundImageLoader {
    std::optional<engine::Receiver<networking::BackgroundImageMessage>> receiver;
    std::optional<engine::ui::ImageHandle> current;
    std::unordered_set<games::GameId, games::GameIdHash> finished_games;
    std::optional<games::GameId> pending;
};

struct TermsScrollbarDragState {
    float start_cursor_y = 0.0f;
    float start_offset = 0.0f;
    bool dragging = false;
};

struct PenaltyScrollbarDragState {
    float start_cursor_y = 0.0f;
    float start_offset = 0.0f;
    bool dragging = false;
};

// The action of a login-screen button.
enum class LoginAction : std::uint8_t {
    SubmitCredentials = 0,
    SubmitCode = 1,
    Back = 2,
    QuickAccess = 3,
    SwitchAccount = 4,
    TermsRegister = 5,
    TermsCancel = 6,
    SubmitCreatePassword = 7,
    SubmitResetPassword = 8,
};

// Position 0, 1 or 2 of a code box within its group; the code is read box by box in this order.
struct CodeInputFirst {
    std::size_t index = 0;
};
struct CodeInputSecond {
    std::size_t index = 0;
};

struct LoginScreen {};
struct BackgroundImageContainer {};
struct AuthFormTitle {};
struct PasswordFieldGroup {};
struct PasswordInput {};
struct PasswordConfirmInput {};
struct ForgotPasswordLink {};
struct AuthModeLink {};
struct AuthModeLinkText {};
struct AuthModeUnderline {};
struct SubmitButtonText {};
struct BackButton {};
struct ValidationTooltip {};
struct CodeDigitText {};
struct CodeDigitCursor {};
struct CodeTimerMarker {};
struct ResendCodeLink {};
struct ResendCodeText {};
struct QuickAccessButton {};
struct QuickAccessNickname {};
struct SwitchAccountLink {};
struct SwitchAccountUnderline {};
struct AccountPanel {};
struct TermsModal {};
struct TermsScrollContent {};
struct TermsBody {};
struct TermsBodyFilled {};
struct TermsAcceptSlot {};
struct TermsAcceptCheckbox {};
struct TermsRegisterButton {};
struct TermsCancelButton {};
struct TermsScrollbarTrack {};
struct TermsScrollbarThumb {};
struct PenaltyModal {};
struct PenaltyScrollContent {};
struct PenaltyScrollbarTrack {};
struct PenaltyScrollbarThumb {};
struct AccountReviewModal {};
struct MaintenanceLoginModal {};
struct BlockModalDismiss {};

namespace site_link {
struct SiteLogoLink {};
}  // namespace site_link

namespace screen {

// The selected game tab; inserted when the screen is built.
struct ActiveGameTab {
    games::GameId game;
};

struct SidebarContentWrapper {};
struct FormContainer {};
struct TitleBarDragArea {};
struct MinimizeButton {};
struct CloseButton {};
struct BackgroundTabButton {};
// A slanted edge piece of a tab or of the action button: 0 the solid triangle, 1 the stripe beside it.
struct TabDiagonalPiece {
    std::uint8_t stripe = 0;
};
struct EmailInput {};
struct KeepLoginCheckbox {};

}  // namespace screen

}  // namespace tovik::ui::login
