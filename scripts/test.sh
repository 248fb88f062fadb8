#!/usr/bin/env bash
# Installs what is missing, builds and runs every test. A build directory it configures
# leaves the benchmarks out (no test runs them); one that exists is built as configured.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
VOLTARIA_BUILD_BENCH=${VOLTARIA_BUILD_BENCH:-OFF} bash scripts/build.sh
export QT_QPA_PLATFORM=offscreen
cd "${BUILD_DIR:-build}"
ctest --output-on-failure -j "${JOBS:-$(nproc)}" --timeout 300
