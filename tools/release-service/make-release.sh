#!/bin/sh
# Makes what the loopback release service publishes, in OUT_DIR:
#   make-release.sh OUT_DIR KEYS_DIR PORT PACKAGE_TOOL GAME_CLIENT LAUNCHER [LAUNCHER_EXE [LAUNCHER_VERSION [GAME_VERSION]]]
#
#   packages/ulmora-GAME_VERSION.pkg       the sample game: the release file, GAME_CLIENT as
#                                          ulmora-client.exe, a few data files and a sub-folder
#   packages/launcher-LAUNCHER_VERSION.pkg the launcher update: LAUNCHER as LAUNCHER_EXE
#   manifest.json                          the manifest naming both, with their addresses below
#                                          https://127.0.0.1:PORT/ (also served as v1/updates/manifest;
#                                          TOVIK_RELEASE_HOST names another host than 127.0.0.1)
#
# Both packages are encrypted with KEYS_DIR/cipher.txt and their digests signed with
# KEYS_DIR/signing.der (see tovik_package_tool). LAUNCHER_EXE defaults to LAUNCHER's file name; the
# launcher takes only the file name it runs under (on Windows one ending in ".exe"). LAUNCHER_VERSION
# defaults to 0.0.1 and GAME_VERSION to 1.0.0.
set -eu
[ $# -ge 6 ] || { sed -n '2,3p' "$0" >&2; exit 2; }
out=$1 keys=$2 port=$3 tool=$4 client=$5 launcher=$6
launcher_exe=${7:-$(basename "$launcher")}
launcher_version=${8:-0.0.1}
game_version=${9:-1.0.0}
base=https://${TOVIK_RELEASE_HOST:-127.0.0.1}:$port

mkdir -p "$out/packages" "$out/v1/updates"
work=$(mktemp -d "${TMPDIR:-/tmp}/tovik-release-XXXXXX")
trap 'rm -rf "$work"' EXIT

game=$work/game
mkdir -p "$game/data/maps" "$game/data/empty"
cp "$client" "$game/ulmora-client.exe"
chmod 755 "$game/ulmora-client.exe"
printf 'Ulmora %s, sample build of the loopback release service.\n' "$game_version" > "$game/readme.txt"
printf 'name = Ulmora\nregion = loopback\n' > "$game/data/world.cfg"
printf 'first map\n' > "$game/data/maps/first.map"
game_pkg=ulmora-$game_version.pkg
game_entry=$("$tool" --keys "$keys" --folder "$game" --out "$out/packages/$game_pkg" --url "$base/packages/$game_pkg" \
  --component ulmora --version "$game_version" --exe ulmora-client.exe)

update=$work/launcher
mkdir -p "$update"
cp "$launcher" "$update/$launcher_exe"
chmod 755 "$update/$launcher_exe"
launcher_pkg=launcher-$launcher_version.pkg
launcher_entry=$("$tool" --keys "$keys" --folder "$update" --out "$out/packages/$launcher_pkg" \
  --url "$base/packages/$launcher_pkg" --component launcher --version "$launcher_version" --exe "$launcher_exe")

cat > "$out/manifest.json.tmp" <<JSON
{
  "schema": 1,
  "bundle_version": "$game_version",
  "releases": [
    $game_entry,
    $launcher_entry
  ]
}
JSON
mv "$out/manifest.json.tmp" "$out/manifest.json"
ln -sf ../../manifest.json "$out/v1/updates/manifest"
printf '{"error": "not found"}\n' > "$out/missing.json"
