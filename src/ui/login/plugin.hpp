#pragma once
// The login screen's plug-in: its shared resources and the whole schedule of the screen and the
// sign-in flow. Once-only groups run on entry or exit of a state; the per-frame groups are the
// sets below, each run only while the launcher state is active.
#include <cstdint>

#include "engine/app/app.hpp"
#include "ui/login/resources.hpp"
#include "ui/login/screen.hpp"

namespace tovik::ui::login {

// The per-frame groups. A system joins one with `.in_set(LoginSystems::...)`; the set carries the
// launcher-state condition, evaluated once a frame for the whole group.
enum class LoginSystems : std::uint8_t {
    BundleVersion,       // the version label
    CodeBoxes,           // the code boxes' click redirect and digit display
    SignInFlow,          // the flow's buttons, answers and syncs; window controls; close prompt; game panel
    AccountAndOverlays,  // account link, copy id, terms and penalty overlays, mode link, language picker, site link
    LegalAndFocus,       // legal texts, keyboard focus, password fields, code links, terms effects
};
// The keyboard focus step is the set tab_focus::TabNavigation, ordered before the groups above
// that hold button handlers.

class LoginPlugin final : public engine::Plugin {
public:
    void build(engine::App& app) override;
};

}  // namespace tovik::ui::login
