#!/bin/sh
# Rewrites the case logs and the expected files of the CLI golden tests from the current
# ledra-cli, on purpose. Read every changed expected file against the log format's rules (and the
# comments in make_cases.py) before committing it: the tests only prove that nothing changed.
#   tests/cli/regen-expected.sh [BUILD_DIR]     (default: build)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
python3 "$here/make_cases.py"
python3 "$here/cli_test.py" regen --cli "$build/ledra-cli"
git -C "$here" status --short -- cases expected
