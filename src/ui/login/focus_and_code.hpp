#pragma once
// Registers keyboard focus navigation, the code boxes, the validation tooltip and the account panel.
#include "engine/app/app.hpp"

namespace tovik::ui::login {

void add_focus_and_code_systems(engine::App& app);

}  // namespace tovik::ui::login
