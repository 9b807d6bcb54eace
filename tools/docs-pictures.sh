#!/usr/bin/env bash
# Copies the windows' screenshots that README.md and docs/*.md show from a build's screenshots
# (left there by the tests) into docs/pictures/. Run it after the tests, in the commit that
# changes a window: bash tools/docs-pictures.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
shots="${1:-build}/screenshots"
[ -d "$shots" ] || { echo "docs-pictures: no $shots; run the tests first" >&2; exit 1; }
mkdir -p docs/pictures
missing=0
for name in $(grep -ohE 'pictures/[A-Za-z0-9_.-]+\.png' README.md docs/*.md | sed 's|pictures/||' | sort -u); do
  if [ -f "$shots/$name" ]; then
    cp "$shots/$name" "docs/pictures/$name"
  else
    echo "docs-pictures: $name is not among the screenshots" >&2
    missing=1
  fi
done
exit $missing
