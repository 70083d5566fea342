#pragma once
// The root of the launcher's interface plug-ins.
#include "engine/app/app.hpp"

namespace tovik::ui {

class LauncherUiPlugin final : public engine::Plugin {
public:
    void build(engine::App& app) override;
};

}  // namespace tovik::ui
