#!/usr/bin/env bash
# Copies the windows' screenshots that README.md and docs/*.md show from a build's screenshots
# (left there by the tests; the web pages' under tests/artefacts/) into docs/pictures/. Run it after the tests, in the commit that
# changes a window: bash tools/docs-pictures.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
shots="$build/screenshots"
[ -d "$shots" ] || { echo "docs-pictures: no $shots; run the tests first" >&2; exit 1; }
mkdir -p docs/pictures
missing=0
# The performance page's plots (perf-*.png) are drawn by tools/perf-plots, not taken by the tests.
for name in $(grep -ohE 'pictures/[A-Za-z0-9_.-]+\.png' README.md docs/*.md | sed 's|pictures/||' | grep -v '^perf-' | sort -u); do
  found=$(find "$shots" "$build/tests/artefacts" -name "$name" -type f 2>/dev/null | head -n 1)
  if [ -n "$found" ]; then
    cp "$found" "docs/pictures/$name"
  else
    echo "docs-pictures: $name is not among the screenshots" >&2
    missing=1
  fi
done
exit $missing
