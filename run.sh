#!/usr/bin/env bash
# Installs what is missing, builds what the program needs (the program, its plug-in and its
# data files, not the tests and benchmarks: ./test.sh builds those) and starts it.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target zek_program
exec build/release/bin/zekcanopen "$@"
