#!/usr/bin/env bash
# Builds the benchmarks of an older tree (a detached work tree of an earlier commit) for a
# paired run with bench/paired.sh, lending it for the build only what it lacks: the lock
# counter and its figures in the exchange and download benchmarks, the language lookup
# benchmark, and the repository start benchmark (on a tree whose repository has one load
# mode only, every start loads whole before it returns, which is how such a tree starts).
# The tree's files are restored afterwards; the build keeps the programs.
#
#   bench/prepare_baseline.sh <older tree> [build preset, default release]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
tree="$(cd "${1:?usage: bench/prepare_baseline.sh <older tree> [preset]}" && pwd)"
preset="${2:-release}"
[ "$tree" != "$here" ] || { echo "prepare_baseline: give another tree than this one" >&2; exit 1; }
cd "$tree"
git diff --quiet -- bench || { echo "prepare_baseline: $tree has changes in bench/; not touching it" >&2; exit 1; }
added=()
restore() {
  git checkout -q -- bench
  for file in "${added[@]}"; do rm -f "$file"; done
  rmdir bench/lockcount 2>/dev/null || true
}
trap restore EXIT

lend() {  # lend <file>: copied when the tree lacks it
  [ -e "$1" ] && return 1
  cp "$here/$1" "$1"
  added+=("$1")
}

if lend bench/canopen/LockCount.h; then
  mkdir -p bench/lockcount
  lend bench/lockcount/LockCount.cpp || true
  # The figures in the two benchmarks, as this tree added them.
  git -C "$here" log --format=%H -1 --grep="a preloaded lock counter" -- bench/canopen/LockCount.h |
    xargs -I{} git -C "$here" show {} -- bench/canopen/ModuleExchange_bench.cpp bench/canopen/Download_bench.cpp |
    patch -s -p1 --forward --no-backup-if-mismatch
  printf '\nadd_library(zek_lock_count SHARED lockcount/LockCount.cpp)\nset_target_properties(zek_lock_count PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${ZEK_BIN_DIR})\n' >> bench/CMakeLists.txt
fi
if lend bench/core/LanguageLookup_bench.cpp; then
  sed -i "s|std::string(ZEK_SOURCE_DIR_FOR_BENCH)|std::string(\"$tree\")|" bench/core/LanguageLookup_bench.cpp
fi
if lend bench/eds/RepositoryStart_bench.cpp && ! grep -q EdsLoadMode eds/EdsRepository.h; then
  python3 - bench/eds/RepositoryStart_bench.cpp <<'PY'
import re, sys
path = sys.argv[1]
text = open(path).read()
text = text.replace("EdsRepository::Create(nullptr, mode)", "EdsRepository::Create(nullptr)")
text = text.replace("EdsLoadMode mode = state.range(0) ? EDS_LOAD_FOR_START : EDS_LOAD_NOW;", "int mode = 0;")
text = text.replace("StartFigures Start(benchmark::State& state, EdsLoadMode mode)", "StartFigures Start(benchmark::State& state, int)")
text = re.sub(r"  while \(gEdsRepository->IsLoading\(\)\) \{.*?\n  \}\n", "", text, flags=re.S)
open(path, "w").write(text)
PY
fi

cmake --preset "$preset" > /dev/null
CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-2}" cmake --build --preset "$preset" \
  --target canopen_bench core_bench eds_bench app_bench platform_bench zekcanopen zek_lock_count
echo "prepare_baseline: built in $tree/build/$preset/bin"
