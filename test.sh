#!/usr/bin/env bash
# Installs what is missing, builds the release preset and runs the whole test suite.
# ZEK_WERROR=ON (as CI sets it) makes every compiler warning an error.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake --preset release ${ZEK_WERROR:+-DZEK_WERROR=$ZEK_WERROR} >/dev/null
cmake --build --preset release
# The tests keep to the build's job limit, as the README says: CMAKE_BUILD_PARALLEL_LEVEL,
# else one job a core.
status=0
ctest --preset release -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" || status=$?
# ctest lists skipped tests by name only; each one's own reason follows.
scripts/skip-reasons.sh build/release
exit "$status"
