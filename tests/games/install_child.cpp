// Installs one encrypted package into a game folder and exits: the program a test kills while it
// extracts. Arguments: game folder, package, the package's SHA-256 text.
#include <cstdio>

#include "core/locale/catalogues.hpp"
#include "core/locale/translate.hpp"
#include "games/install.hpp"

int main(int argc, char** argv) {
    using namespace tovik;
    if (argc != 4) return 2;
    (void)locale::install_bundles(locale::build_bundle_table(locale::compiled_catalogues()));
    games::ManifestRelease release;
    release.version = "1.2.0";
    release.exe = "ulmora-client.exe";
    release.arch = "x64";
    release.encrypted = true;
    release.sha256 = argv[3];
    auto installed = games::install_package_into(argv[1], argv[2], release);
    if (!installed) std::fprintf(stderr, "%s\n", installed.error().c_str());
    return installed ? 0 : 1;
}
