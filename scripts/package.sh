#!/usr/bin/env bash
# Builds the Debian package build/package/tessel_<version>_amd64.deb and checks it:
# unpacked into a scratch root, the installed programs must run from there
# (tessel-cli finds the simulated cameras in the package's own library folder,
# tessel answers --help without a display), and lintian, desktop-file-validate
# and appstreamcli validate must find no error.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
dir=${TESSEL_BUILD_DIR:-build}
rm -rf "$dir/package"
(cd "$dir" && cpack -G DEB >/dev/null)
debs=("$dir"/package/tessel_*_amd64.deb)
deb=${debs[0]}
[ -f "$deb" ] || { echo "package.sh: no package was built" >&2; exit 1; }
echo "Built $deb"
dpkg-deb -f "$deb" Package Version Depends

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"
fail() { echo "package.sh: $*" >&2; exit 1; }

# The installed programs, away from the build folder: no CLSERIALPATH, no display,
# a profile of their own.
run() { env -u CLSERIALPATH -u DISPLAY -u WAYLAND_DISPLAY -u CLSERSIM_CONFIG XDG_DATA_HOME="$root/home" "$@"; }
run "$root/usr/bin/tessel-cli" --version
ports=$(run "$root/usr/bin/tessel-cli" ports)
echo "$ports"
# The library's three simulated cameras, each with the camera found on it.
cameras=$(awk -v lib="$root/usr/lib/tessel/sim/libclsersim.so" '$NF == lib && $2 != "none"' <<<"$ports" | wc -l)
[ "$cameras" -eq 3 ] ||
    fail "tessel-cli ports lists $cameras cameras of the installed simulated camera library, not 3"
run QT_QPA_PLATFORM=xcb "$root/usr/bin/tessel" --help | head -n 1
run QT_QPA_PLATFORM=xcb "$root/usr/bin/tessel" --version
[ -x "$root/usr/lib/tessel/sim/tessel-camsim" ] || fail "tessel-camsim is not installed"
[ -f "$root/usr/share/tessel/help/Tessel.html" ] || fail "the manual is not installed"
for page in tessel tessel-cli tessel-camsim; do
    [ -f "$root/usr/share/man/man1/$page.1.gz" ] || fail "manual page $page(1) is not installed"
done

desktop-file-validate "$root/usr/share/applications/tessel.desktop"
appstreamcli validate-tree --no-net "$root"
lintian --fail-on error "$deb"
echo "package.sh: $deb checked"
