#!/usr/bin/env bash
# Configures and builds into build/ (or $BUILD_DIR). Extra arguments go to cmake --build.
# VOLTARIA_BUILD_BENCH=OFF leaves the benchmarks out of a build directory configured here.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
JOBS=${JOBS:-$(nproc)}
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVOLTARIA_BUILD_BENCH="${VOLTARIA_BUILD_BENCH:-ON}"
fi
cmake --build "$BUILD_DIR" -j "$JOBS" "$@"
