#!/usr/bin/env bash
# Builds everything and runs every test: the normal build, then the build with
# AddressSanitizer and UndefinedBehaviorSanitizer, then the unit and whole-pass tests built
# with ThreadSanitizer (the read-ahead's worker threads), then the package, then a short run
# of the fuzz targets.
# Needs no terminal and no standard input.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps
jobs=$(nproc)

for variant in release sanitize; do
  flags=(-DKOLP_WERROR=ON)
  if [ "$variant" = sanitize ]; then flags+=(-DKOLP_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug); else flags+=(-DCMAKE_BUILD_TYPE=Release); fi
  echo "== $variant build"
  cmake -S . -B "build/$variant" "${flags[@]}" >/dev/null
  cmake --build "build/$variant" -j"$jobs"
  echo "== $variant tests"
  ctest --test-dir "build/$variant" --output-on-failure -j"$jobs" </dev/null
done

# The read-ahead of documents runs on worker threads: every layer's tests and the whole passes
# and runs on the Linux file layer (tests/runs), built with clang's ThreadSanitizer, which
# fails a test on any data race it sees.
echo "== thread sanitizer build and tests"
CXX=clang++ cmake -S . -B build/tsan -DKOLP_WERROR=ON -DKOLP_THREAD_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/tsan -j"$jobs" --target kolp_tests
while read -r tests; do
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" "$tests" --gtest_brief=1 </dev/null
done <build/tsan/test_executables.txt

# The install and the Debian package, built from a Release build as the README says: both
# programs, both manual pages, the copyright file and the changelog; lintian shows no error.
echo "== package"
scripts/check-package build/package

# A short run of every fuzz target (15 s each, side by side), after the other tests.
echo "== fuzz"
fuzz/run.sh 15
