#pragma once
// Registers the form-state systems: the form data kept in step with the widgets, the button
// states, the code clock and the window controls' pointer feedback; creates the timing record
// unless one is in place.
#include "engine/app/app.hpp"

namespace tovik::ui::login {

void add_form_state_systems(engine::App& app);

}  // namespace tovik::ui::login
