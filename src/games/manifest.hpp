#pragma once
// The release manifest: reading the published document into the releases this computer can use,
// and fetching it over HTTPS on a worker thread (run_manifest_fetch, declared with the other job
// bodies in games/jobs.hpp).
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "games/library.hpp"
#include "games/timings.hpp"
#include "networking/legal.hpp"

namespace tovik::games {

// Every download address passes this one rule, shared with the legal texts: HTTPS only, plain HTTP
// as well when the development flag allows it; otherwise the translated refusal.
using networking::require_https_url;

// Reads a manifest body. A fault of the document is the translated "invalid manifest" or
// "manifest version" text; a release that fails its own checks is skipped with a warning. On an
// ARM64 machine a component's "-arm64" release takes the place of its x64 one.
[[nodiscard]] base::Result<ReleaseManifest, std::string> parse_manifest(std::string_view body,
                                                                        bool allow_insecure_http, bool arm64_machine);

// Downloads and reads the manifest; blocking, for worker threads only. `ca_file` empty: the
// system's certificate authorities. The error text is finished (translated), except when the HTTPS
// client cannot be made at all.
[[nodiscard]] base::Result<ReleaseManifest, std::string> fetch_manifest(std::string_view url,
                                                                        bool allow_insecure_http,
                                                                        const GameTimings& timings,
                                                                        std::string_view ca_file = {});

}  // namespace tovik::games
