#!/usr/bin/env bash
# Usage: check-package.sh CPACK BUILD_DIR DPKG_DEB
# Builds the Debian package and checks its contents and control fields.
set -euo pipefail
cpack=$1 build=$2 dpkg_deb=$3
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$out" >/dev/null
package=$(ls "$out"/*.deb)
echo "$(basename "$package"): $(stat -c %s "$package") bytes"
contents=$("$dpkg_deb" -c "$package" | awk '{print $6}' | sed 's|^\./||')
status=0
for file in usr/bin/ledra usr/bin/ledra-cli usr/share/applications/ledra.desktop \
  usr/share/man/man1/ledra.1 usr/share/man/man1/ledra-cli.1 \
  usr/share/icons/hicolor/48x48/apps/ledra.png; do
  grep -qx "$file" <<<"$contents" || { echo "missing in package: $file"; status=1; }
done
depends=$("$dpkg_deb" -f "$package" Depends)
for library in libqt6widgets6 qt6-qpa-plugins; do
  grep -q "$library" <<<"$depends" || { echo "Depends lacks $library: $depends"; status=1; }
done
[ "$("$dpkg_deb" -f "$package" Package)" = ledra ] || { echo "wrong package name"; status=1; }
exit $status
