#pragma once
// Every period and limit of the game side in one record, so tests can drive them with the frame
// clock. The defaults are the production values.
#include <chrono>

namespace tovik::games {

struct GameTimings {
    std::chrono::milliseconds manifest_refresh{std::chrono::seconds(120)};
    std::chrono::milliseconds status_probe{std::chrono::seconds(30)};
    std::chrono::milliseconds removed_check{std::chrono::seconds(2)};
    // From the sign-out request to the exit, answered or not.
    std::chrono::milliseconds logout_deadline{std::chrono::seconds(8)};
    // How long the end of the session waits for the client it told to end before it goes on.
    std::chrono::milliseconds client_end_wait{std::chrono::seconds(3)};
};

}  // namespace tovik::games
