#pragma once
// Puts the launcher icon on the primary window once its native window exists.
#include "engine/app/plugin.hpp"

namespace tovik::ui {

class WindowIconPlugin final : public engine::Plugin {
public:
    void build(engine::App& app) override;
};

}  // namespace tovik::ui
