#!/usr/bin/env bash
# Builds a sanitizer copy of the project in build-san/ (or $BUILD_DIR) and runs the whole suite
# under it: AddressSanitizer with leak detection, UndefinedBehaviorSanitizer with stack traces,
# stopping at the first report, so that any report fails its test. Not part of CI: a cold
# sanitizer build takes far longer than the plain one. Extra arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD_DIR=${BUILD_DIR:-build-san}
JOBS=${JOBS:-$(nproc)}
SAN="-fsanitize=address,undefined -fno-omit-frame-pointer"
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOLTARIA_BUILD_BENCH=OFF \
    -DCMAKE_C_FLAGS="$SAN" -DCMAKE_CXX_FLAGS="$SAN" \
    -DCMAKE_EXE_LINKER_FLAGS="$SAN" -DCMAKE_SHARED_LINKER_FLAGS="$SAN" -DCMAKE_MODULE_LINKER_FLAGS="$SAN"
fi
cmake --build "$BUILD_DIR" -j "$JOBS"

export QT_QPA_PLATFORM=offscreen
# The slow unwinder follows leaks that start inside Qt back to our own frames.
export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:strict_init_order=1:fast_unwind_on_malloc=0"
export LSAN_OPTIONS="suppressions=$ROOT/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd "$BUILD_DIR"
# The instrumented code runs several times slower than the plain build.
ctest --output-on-failure -j "$JOBS" --timeout 1800 "$@"
