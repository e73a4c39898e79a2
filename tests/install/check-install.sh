#!/usr/bin/env bash
# Usage: check-install.sh CMAKE BUILD_DIR DESKTOP_FILE_VALIDATE MAN
# Installs into a fresh prefix and checks every installed file: the two programs run, the desktop
# entry validates, the man pages render without warnings.
set -euo pipefail
cmake=$1 build=$2 validate=$3 man=$4
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" >/dev/null

expected=(
  bin/ledra
  bin/ledra-cli
  share/applications/ledra.desktop
  share/man/man1/ledra.1.gz
  share/man/man1/ledra-cli.1.gz
  share/bash-completion/completions/ledra-cli
  share/doc/ledra/copyright
  share/doc/ledra/changelog.Debian.gz
)
for size in 16 24 32 48 64 128 256; do
  expected+=("share/icons/hicolor/${size}x${size}/apps/ledra.png")
done
status=0
for file in "${expected[@]}"; do
  [ -f "$prefix/$file" ] || { echo "missing: $file"; status=1; }
done
actual=$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort)
wanted=$(printf '%s\n' "${expected[@]}" | sort)
if [ "$actual" != "$wanted" ]; then
  echo "installed files differ:"; diff <(echo "$wanted") <(echo "$actual") || true; status=1
fi
"$prefix/bin/ledra-cli" --version >/dev/null || { echo "ledra-cli does not run"; status=1; }
bash -c "source '$prefix/share/bash-completion/completions/ledra-cli' && complete -p ledra-cli" \
  >/dev/null || { echo "the bash completion does not load"; status=1; }
env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/ledra" --version >/dev/null ||
  { echo "ledra does not run"; status=1; }
"$validate" "$prefix/share/applications/ledra.desktop" || status=1
program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$prefix/share/applications/ledra.desktop")
[ -x "$prefix/bin/$program" ] || { echo "Exec= names no installed program: $program"; status=1; }
for page in "$prefix"/share/man/man1/*.1.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 "$man" --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || { echo "$page:"; echo "$warnings"; status=1; }
done
exit $status
