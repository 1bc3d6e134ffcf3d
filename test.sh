#!/usr/bin/env bash
# Builds everything and runs every test: the normal build, then the build with
# AddressSanitizer and UndefinedBehaviorSanitizer, then the unit tests of a build whose byte
# scans use no vector instructions, then a short run of the fuzz targets.
# Needs no terminal and no standard input.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps
jobs=$(nproc)

for variant in release sanitize; do
  flags=(-DKOLP_WERROR=ON)
  if [ "$variant" = sanitize ]; then flags+=(-DKOLP_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug); else flags+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo); fi
  echo "== $variant build"
  cmake -S . -B "build/$variant" "${flags[@]}" >/dev/null
  cmake --build "build/$variant" -j"$jobs"
  echo "== $variant tests"
  ctest --test-dir "build/$variant" --output-on-failure -j"$jobs" </dev/null
done

# The byte scans as on a machine without vector instructions: the other builds take the
# vector paths, so the plain ones are built and tested here.
echo "== portable scans build and tests"
cmake -S . -B build/portable -DKOLP_WERROR=ON -DKOLP_PORTABLE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/portable -j"$jobs" --target kolp_tests
build/portable/kolp_tests --gtest_brief=1 </dev/null

# The install and the Debian package, built from a Release build as the README says: both
# programs, both manual pages, the copyright file and the changelog; lintian shows no error.
echo "== package"
scripts/check-package build/package

# A short run of every fuzz target (15 s each, side by side), after the other tests.
echo "== fuzz"
fuzz/run.sh 15
