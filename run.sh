#!/usr/bin/env bash
# Installs what is missing, builds the release preset and starts the program.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
bin=build/release/bin
if [ -x "$bin/zekcanopen" ]; then
  exec "$bin/zekcanopen" "$@"
fi
echo
echo "The program window is not built yet. What the build holds, in $bin:"
ls -1 "$bin"
