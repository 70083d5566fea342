#pragma once
// A child process that does nothing until it is ended, on every system: this test program started
// again running only the waiting case of sleeper.cpp (link the test_sleeper library).
#include "platform/child_process.hpp"

namespace tovik::testing {

platform::SpawnOptions sleeper_options();

// Starts one; a case that cannot start it fails.
platform::ChildProcess start_sleeper();

}  // namespace tovik::testing
