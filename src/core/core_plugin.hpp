#pragma once
// The shell's core: camera, configuration resources, tray, device identity and localisation, and
// the colour every frame starts from.
#include "engine/app/plugin.hpp"
#include "engine/ecs/commands.hpp"

namespace tovik::core {

// Marks the one camera through which the interface is drawn.
struct MainCamera {};

// Spawns the camera entity at start-up.
void setup_camera(engine::Commands commands);

class CameraPlugin final : public engine::Plugin {
public:
    void build(engine::App& app) override;
};

// Adds CameraPlugin, ResourcesPlugin, TrayPlugin, DeviceInfoPlugin and LocalePlugin (with the
// compiled catalogues and the user's stored language), then sets the clear colour.
class CorePlugin final : public engine::Plugin {
public:
    void build(engine::App& app) override;
};

}  // namespace tovik::core
