#!/usr/bin/env bash
# Builds the player and runs it on the demo project. Extra arguments go to the player.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
"$ROOT/scripts/setup.sh"
"$ROOT/scripts/build.sh" "$ROOT/build"
exec "$ROOT/build/install/bin/tessark-player" "$@"
