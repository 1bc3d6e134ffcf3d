#!/usr/bin/env bash
# Builds the program and catalogs a directory in this terminal: the directory given, or a
# copy of the bundled example directory when none is given.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
target=${1:-}
"$here/scripts/install-deps"
cmake -S "$here" -B "$here/build/run" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOLP_BUILD_TESTS=OFF >/dev/null
cmake --build "$here/build/run" -j"$(nproc)" --target kolp kolpent >/dev/null
if [ -z "$target" ]; then
  target="$here/build/example-run"
  rm -rf "$target"
  cp -r "$here/examples" "$target"
fi
exec "$here/build/run/kolpent" "$target"
