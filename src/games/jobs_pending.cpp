// The package jobs until the release service is wired in: each reports a finished failure, so the
// game shows as failed instead of waiting for ever. The manifest fetch, the package download and
// the installed-apps registration are real (games/manifest.cpp, download.cpp, app_registration.cpp).
#include "core/locale/translate.hpp"
#include "games/jobs.hpp"

namespace tovik::games {
namespace {
std::string not_available() {
    return locale::translate("install-error-download", {{"error", std::string("release service not available")}});
}
}  // namespace

void run_install_task(InstallJob job) { job.tasks.send(task::InstallFinished{not_available()}); }

}  // namespace tovik::games
