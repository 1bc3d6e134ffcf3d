#!/usr/bin/env bash
# Builds the program and catalogs a directory in this terminal: the directory given, or a
# copy of the bundled example directory when none is given. Says afterwards where CATALOG is.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ $# -gt 1 ]; then
  echo "usage: ./run.sh [DIRECTORY]   (one directory at most)" >&2
  exit 2
fi
target=${1:-}
"$here/scripts/install-deps"
cmake -S "$here" -B "$here/build/run" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOLP_BUILD_TESTS=OFF >/dev/null
cmake --build "$here/build/run" -j"$(nproc)" --target kolp kolpent >/dev/null
if [ -z "$target" ]; then
  target="$here/build/example-run"
  rm -rf "$target"
  cp -r "$here/examples" "$target"
fi
status=0
"$here/build/run/kolpent" -- "$target" || status=$?
# After a failed run kolp has said why; an old CATALOG there is not this run's.
if [ "$status" -eq 0 ] && [ -f "$target/CATALOG" ]; then
  echo "CATALOG is $(cd "$target" && pwd)/CATALOG"
fi
exit "$status"
