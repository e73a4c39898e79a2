#!/usr/bin/env bash
# Usage: check-package.sh CPACK BUILD_DIR DPKG_DEB VERSION [LINTIAN]
# Builds the Debian package and checks its contents and control fields, and with LINTIAN that
# lintian finds no error in it (its warnings are shown).
set -euo pipefail
cpack=$1 build=$2 dpkg_deb=$3 version=$4 lintian=${5:-}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$out" >/dev/null
package=$(ls "$out"/*.deb)
echo "$(basename "$package"): $(stat -c %s "$package") bytes"
contents=$("$dpkg_deb" -c "$package" | awk '{print $6}' | sed 's|^\./||')
status=0
for file in usr/bin/ledra usr/bin/ledra-cli usr/share/applications/ledra.desktop \
  usr/share/man/man1/ledra.1.gz usr/share/man/man1/ledra-cli.1.gz \
  usr/share/bash-completion/completions/ledra-cli \
  usr/share/doc/ledra/copyright usr/share/doc/ledra/changelog.Debian.gz \
  usr/share/icons/hicolor/48x48/apps/ledra.png; do
  grep -qx "$file" <<<"$contents" || { echo "missing in package: $file"; status=1; }
done
depends=$("$dpkg_deb" -f "$package" Depends)
for library in libqt6widgets6 qt6-qpa-plugins; do
  grep -q "$library" <<<"$depends" || { echo "Depends lacks $library: $depends"; status=1; }
done
[ "$("$dpkg_deb" -f "$package" Package)" = ledra ] || { echo "wrong package name"; status=1; }
# The whole version the programs show, so that the next build upgrades this one.
package_version=$("$dpkg_deb" -f "$package" Version)
[ "${package_version%-*}" = "$version" ] ||
  { echo "package version $package_version, programs $version"; status=1; }
maintainer=$("$dpkg_deb" -f "$package" Maintainer)
grep -q localhost <<<"$maintainer" && { echo "Maintainer at localhost: $maintainer"; status=1; }
if [ -n "$lintian" ]; then
  # Errors fail; warnings and the rest are shown for the packager.
  "$lintian" --fail-on error --tag-display-limit 0 --display-info "$package" || status=1
fi
exit $status
