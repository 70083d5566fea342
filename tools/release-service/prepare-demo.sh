#!/bin/sh
# Lays out the loopback demo's folder from a build folder, for scripts/run and the journey test:
#   prepare-demo.sh BUILD_DIR DEMO_DIR PORT [update|no-update]
#
#   DEMO_DIR/home, run      a private home and runtime folder (mode 700)
#   DEMO_DIR/app            the launcher (BUILD_DIR/tovik_launcher_demo, with ".exe" from a Windows
#                           build folder) beside its images
#   DEMO_DIR/service        the release service's certificate and key (from BUILD_DIR/loopback-service)
#   DEMO_DIR/release        what the release service publishes (make-release.sh) below
#                           https://127.0.0.1:PORT/ (https://localhost:PORT/ for a Windows build):
#                           the sample game, and the launcher package.
#                           With "update" (the default) that package is tovik_launcher_demo_next,
#                           one version on, under the launcher's file name; with "no-update" it is
#                           the launcher itself at its own version, so no update is offered.
# The release is made again when the port, the mode or a program in it changed.
set -eu
[ $# -ge 3 ] || { sed -n '3p' "$0" >&2; exit 2; }
out=$(cd "$1" && pwd) demo=$2 port=$3 mode=${4:-update}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

# A Windows build folder holds the programs with ".exe"; its package tool then runs under Wine
# (scripts/wine-run), and the release's addresses name localhost: the system's TLS on Windows
# matches only a DNS name of the certificate, never an IP address.
exe='' host=127.0.0.1 run_tool=''
if [ -f "$out/tovik_launcher_demo.exe" ]; then
  exe=.exe host=localhost run_tool="$root/scripts/wine-run"
fi
for f in package-test-keys/signing.der package-test-keys/cipher.txt loopback-cert/server.crt \
         loopback-service/server.pem loopback-service/server.key tovik_launcher_demo$exe tovik_launcher_demo_next$exe \
         tovik_package_tool$exe ulmora-client.exe; do
  if [ ! -f "$out/$f" ]; then
    echo "prepare-demo.sh: $out/$f is missing (is openssl installed, is everything built?)" >&2
    exit 1
  fi
done
version=$(sed -n 's/^project(tovik_launcher VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
next=$(sed -n 's/^TOVIK_NEXT_VERSION:[A-Z]*=//p' "$out/CMakeCache.txt")
case $mode in
  update) launcher=$out/tovik_launcher_demo_next$exe launcher_version=$next ;;
  no-update) launcher=$out/tovik_launcher_demo$exe launcher_version=$version ;;
  *) echo "prepare-demo.sh: unknown mode $mode" >&2; exit 2 ;;
esac

# The programs go out without their debugging sections (a debug build's are most of its size).
strip=strip
[ -z "$exe" ] || strip=x86_64-w64-mingw32-strip
copy_program() { "$strip" -o "$2" "$1" 2>/dev/null || cp "$1" "$2"; }

mkdir -p "$demo/home" "$demo/run" "$demo/app" "$demo/service"
chmod 700 "$demo/home" "$demo/run"
demo=$(cd "$demo" && pwd)

release=$demo/release
stamp="$port $mode $launcher_version $host"
if [ ! -f "$release/manifest.json" ] || [ "$(cat "$demo/release.stamp" 2>/dev/null)" != "$stamp" ] ||
   [ "$out/ulmora-client.exe" -nt "$release/manifest.json" ] || [ "$launcher" -nt "$release/manifest.json" ]; then
  # In place: a running service goes on serving the folder.
  rm -rf "$release/packages"
  work=$(mktemp -d "${TMPDIR:-/tmp}/tovik-demo-XXXXXX")
  copy_program "$launcher" "$work/tovik_launcher_demo$exe"
  copy_program "$out/ulmora-client.exe" "$work/ulmora-client.exe"
  tool=$out/tovik_package_tool$exe
  if [ -n "$run_tool" ]; then
    printf '#!/bin/sh\nexec "%s" "%s" "$@"\n' "$run_tool" "$tool" > "$work/package-tool"
    chmod 755 "$work/package-tool"
    tool=$work/package-tool
  fi
  TOVIK_RELEASE_HOST=$host "$here/make-release.sh" "$release" "$out/package-test-keys" "$port" "$tool" \
    "$work/ulmora-client.exe" "$work/tovik_launcher_demo$exe" "tovik_launcher_demo$exe" "$launcher_version"
  rm -rf "$work"
  echo "$stamp" > "$demo/release.stamp"
fi
cp "$out/loopback-service/server.pem" "$out/loopback-service/server.key" "$demo/service/"

# The program runs from a folder of its own, beside its configuration file and its images. A copy,
# never a link: its own update writes over it.
rm -f "$demo/app/tovik_launcher_demo$exe"
copy_program "$out/tovik_launcher_demo$exe" "$demo/app/tovik_launcher_demo$exe"
ln -sfn "$root/assets" "$demo/app/assets"
