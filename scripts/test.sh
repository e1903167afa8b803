#!/usr/bin/env bash
# Builds and runs every test: a normal build, then the suite again under ASan + UBSan and
# under ThreadSanitizer. TESSARK_TEST_CONFIGS="normal" (or "sanitize", "tsan") runs only those;
# TESSARK_JOBS sets the number of parallel jobs.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
"$ROOT/scripts/setup.sh"
CONFIGS="${TESSARK_TEST_CONFIGS:-normal sanitize tsan}"
JOBS="${TESSARK_JOBS:-$(nproc)}"
for config in $CONFIGS; do
  case "$config" in
    normal)   BUILD="$ROOT/build"; OPTS=() ;;
    sanitize) BUILD="$ROOT/build-asan"
              OPTS=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTESSARK_SANITIZE=ON -DTESSARK_FUZZ=ON -DTESSARK_BENCH=OFF) ;;
    tsan)     BUILD="$ROOT/build-tsan"
              OPTS=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTESSARK_TSAN=ON -DTESSARK_BENCH=OFF) ;;
    *) echo "unknown config $config"; exit 2 ;;
  esac
  echo "=== $config build ==="
  "$ROOT/scripts/build.sh" "$BUILD" "${OPTS[@]}"
  echo "=== $config tests ==="
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  export LSAN_OPTIONS="suppressions=$ROOT/scripts/lsan.supp"
  ctest --test-dir "$BUILD" --output-on-failure -j"$JOBS" --timeout 600
done
