#pragma once
// The widgets plug-in: the widget resources and every widget system with its ordering edges.
#include "engine/app/app.hpp"

namespace tovik::ui {

class WidgetsPlugin final : public engine::Plugin {
public:
    void build(engine::App& app) override;
};

}  // namespace tovik::ui
