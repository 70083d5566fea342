#pragma once
// Where sessions and hand-off slots live for the whole run.
#include <chrono>
#include <memory>

#include "core/session/session_store.hpp"
#include "platform/credential_store.hpp"
#include "platform/private_file.hpp"

namespace tovik::session {

// The entry inserts the system store and the user's folders; tests insert an in-memory store and
// temporary folders.
struct SessionStorage {
    std::shared_ptr<platform::CredentialStore> store;
    platform::AppDataDirs dirs;
    WallClock clock = [] { return std::chrono::system_clock::now(); };

    SessionBackends backends() const { return SessionBackends{*store, dirs, clock}; }
};

}  // namespace tovik::session
