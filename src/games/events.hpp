#pragma once
// The game library's events; none carries data, as there is exactly one game.
namespace tovik::games {

// The player pressed the game's action button.
struct GameActionRequest {};
// A signed-in session has been validated or newly created; a pending launch may proceed.
struct SessionReady {};
// End the game client and the session, then the application.
struct EndSessionAndExit {};

}  // namespace tovik::games
