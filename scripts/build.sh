#!/usr/bin/env bash
# build.sh <build dir> [cmake options...] — configures (once) and builds.
# TESSARK_JOBS sets the number of parallel jobs (default: every core).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
if [ $# -lt 1 ] || [ -z "$1" ]; then
  echo "usage: $0 <build dir> [cmake options...]" >&2
  exit 2
fi
BUILD="$1"; shift
if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja "$@"
fi
cmake --build "$BUILD" -j"${TESSARK_JOBS:-$(nproc)}"
