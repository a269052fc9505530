#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package, checks its desktop entry and metainfo, installs it on this
# machine, checks the installed programs, and removes the package again, also when a
# check fails, so that the next run starts clean. Uses sudo when not run as root.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${BUILD_DIR:-build}
./scripts/build.sh >/dev/null
if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive

work=$(mktemp -d)
installed=0
cleanup() {
  if [ "$installed" = 1 ]; then
    echo "removing the package"
    "${sudo[@]}" apt-get remove -y -qq orvante-cw >/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "check-package: $*" >&2
  exit 1
}

# The package, and what it ships checked as shipped.
chmod 755 "$work" # apt reads the package as its own unprivileged user
cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$(echo "$work"/orvante-cw_*.deb)
[ -f "$deb" ] || fail "cpack wrote no orvante-cw_*.deb"
version=$(dpkg-deb -f "$deb" Version)
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"
depends=$(dpkg-deb -f "$deb" Depends)
echo "depends: $depends"
# Qt loads the SQLite driver as a plugin, which dpkg-shlibdeps cannot see.
echo "$depends" | tr ',' '\n' | grep -q '^ *libqt6sql6-sqlite\b' ||
  fail "the package does not depend on libqt6sql6-sqlite, which sharing needs"
dpkg-deb -x "$deb" "$work/root"
desktop-file-validate "$work"/root/usr/share/applications/*.desktop
appstreamcli validate --no-net "$work"/root/usr/share/metainfo/*.metainfo.xml
appstreamcli validate-tree --no-net "$work/root"
release=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$work"/root/usr/share/metainfo/*.metainfo.xml)
[ "$release" = "$version" ] || fail "the metainfo's release is '$release', the package is $version"
grep -q '<project_license>GPL-3.0-or-later</project_license>' \
  "$work"/root/usr/share/metainfo/*.metainfo.xml || fail "the metainfo names no licence"
# Debian's own checks, to the level of its hints: the hardening tags are hints, which lintian
# shows (and so fails on) only with --display-info.
lintian --fail-on error,warning,info --display-info --info "$deb" ||
  fail "lintian found fault with the package"

# A package left behind by an interrupted run would hide this one.
if dpkg-query -W -f='${Status}' orvante-cw 2>/dev/null | grep -q 'install ok installed'; then
  echo "removing an orvante-cw installed before"
  "${sudo[@]}" apt-get remove -y -qq orvante-cw >/dev/null
fi
installed=1
(cd "$work" && "${sudo[@]}" apt-get install -y -qq ./"$(basename "$deb")" >"$work/apt.log" 2>&1) ||
  { cat "$work/apt.log"; fail "apt-get install failed"; }

[ "$(command -v orvante-decode)" = /usr/bin/orvante-decode ] ||
  fail "orvante-decode is not found at /usr/bin on PATH"
out=$(/usr/bin/orvante-decode --version)
[ "$out" = "orvante-decode $version" ] ||
  fail "orvante-decode --version says '$out', the package is $version"
echo "installed: $out"

# The installed window under Xvfb, with settings and screenshots in a home of its own:
# conf.ini in its configuration folder sends the screenshot to a folder that is checked.
home="$work/home"
shots="$home/shots"
mkdir -p "$home/.config/orvante-cw" "$shots" "$work/runtime"
chmod 700 "$work/runtime"
printf 'IMAGE_PATH=%s/\n' "$shots" >"$home/.config/orvante-cw/conf.ini"
env -u QT_QPA_PLATFORM HOME="$home" XDG_CONFIG_HOME="$home/.config" \
  XDG_RUNTIME_DIR="$work/runtime" xvfb-run -a -s "-screen 0 1024x900x24" \
  "$PWD/scripts/drive-window.sh" /usr/bin/orvante-cw "$shots" \
  "hihideqq2satorvante5a1e6b4c3d2a8f7cb5a3c96e9bd2e740" ||
  fail "the installed window did not come up or could not be driven"

pngs=("$shots"/*.png)
[ -f "${pngs[0]}" ] || fail "no PNG in $shots: the installed window did not find nconvert"
file -b "${pngs[0]}" | grep -q '^PNG image data' || fail "${pngs[0]} is not a PNG"
! ls "$shots"/*.bmp >/dev/null 2>&1 || fail "the BMP was left beside the PNG"
echo "screenshot: $(basename "${pngs[0]}"), converted by the installed nconvert"

# Without a conf.ini, the installed window saves into the user's pictures folder, never
# into /usr/bin, which root could write to and the package's removal would leave behind.
bare="$work/bare-home"
mkdir -p "$bare/Pictures"
env -u QT_QPA_PLATFORM HOME="$bare" XDG_CONFIG_HOME="$bare/.config" \
  XDG_RUNTIME_DIR="$work/runtime" xvfb-run -a -s "-screen 0 1024x900x24" \
  "$PWD/scripts/drive-window.sh" /usr/bin/orvante-cw "$bare/Pictures" "" ||
  fail "the installed window did not come up without a conf.ini"
! ls /usr/bin/orvante_cw_* >/dev/null 2>&1 || fail "a screenshot landed in /usr/bin"
ls "$bare/Pictures"/orvante_cw_*.png >/dev/null 2>&1 ||
  fail "without a conf.ini the screenshot did not go to the pictures folder"
echo "without a conf.ini: the screenshot went to the pictures folder"
echo "package check passed"
