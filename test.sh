#!/usr/bin/env bash
# Builds everything (installing what is missing) and runs the whole test suite headless:
# Xvfb for the display, Mesa's llvmpipe for GL, SDL's dummy audio driver.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"

export LIBGL_ALWAYS_SOFTWARE=1
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
xvfb-run -a -s '-screen 0 1024x768x24' \
  ctest --test-dir build --output-on-failure -j2 "$@"
