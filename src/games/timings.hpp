#pragma once
// The game side's periods and limits in one record, so tests can move the frame clock past them.
// The defaults are the production values, on the frame clock's monotonic time.
#include <chrono>
#include <cstddef>

namespace tovik::games {

struct GameTimings {
    std::chrono::seconds manifest_refresh{120};  // between two fetches of the release manifest
    std::chrono::seconds status_probe{30};       // between two asks whether the server is in maintenance
    std::chrono::seconds removed_check{2};       // between two reads of the installed record
    std::chrono::seconds logout_deadline{8};     // from the sign-out request to the exit, answered or not
    // How long the end of the session waits for the client it told to end before it goes on.
    std::chrono::milliseconds client_end_wait{3000};
    std::chrono::milliseconds process_watch_pass{1000};  // the watch thread's sleep after each pass
    // The release manifest's fetch: the TCP connection, the connection with its TLS handshake
    // (a server that accepts and never speaks is given the whole wait for an answer, not the TCP
    // limit), then the wait for the answer and, once more, the reading of the body; a longer body
    // is not a manifest.
    std::chrono::milliseconds manifest_connect{10000};
    std::chrono::milliseconds manifest_tls_handshake{20000};
    std::chrono::milliseconds manifest_request{20000};
    std::size_t manifest_body_limit = 4 * 1024 * 1024;
    long manifest_redirect_limit = 5;
    // The package download: the connection, and no limit on the whole transfer. A transfer that
    // delivers fewer than `download_low_speed_bytes` a second for `download_low_speed_time` counts
    // as a lost connection. Progress reaches the game library at most once per progress period.
    std::chrono::milliseconds download_connect{15000};
    long download_low_speed_bytes = 1024;
    std::chrono::seconds download_low_speed_time{60};
    long download_redirect_limit = 5;
    std::chrono::milliseconds download_progress_period{150};
    // The launcher's own update: how long the swap script has to show that it runs, and how
    // often its start marker is looked for meanwhile.
    std::chrono::milliseconds swap_start_wait{10000};
    std::chrono::milliseconds swap_start_poll{100};
};

}  // namespace tovik::games
