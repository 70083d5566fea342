#pragma once
// The games plug-in: the game library, the events of the game subsystem and the resources that mark
// a launch in progress and a ban notice waiting to be shown.
#include "core/session/handoff.hpp"
#include "engine/app/app.hpp"

namespace tovik::games {

// Present while the player asked to play and the session is being validated before the launch.
struct PendingLaunch {};

// A ban notice the game client left, waiting for the login screen to show it.
struct PendingBanModal {
    BanNotice notice;
};

// Creates the game library, the task channel, the external-watch resource, the worker bodies and
// the timings (each unless present), registers GameActionRequest, SessionReady and
// EndSessionAndExit, and adds the game systems.
class GamesPlugin final : public engine::Plugin {
public:
    void build(engine::App& app) override;
};

}  // namespace tovik::games
