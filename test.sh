#!/usr/bin/env bash
# Builds everything (installing what is missing) and runs the whole test suite headless:
# Xvfb for the display, Mesa's llvmpipe for GL, SDL's dummy audio driver. A second pass
# builds the same tests with clang, AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan and runs them there, together with every fuzz seed and regression input
# replayed through its fuzz target.
#
#   ./test.sh [ctest arguments]   both passes (arguments go to both ctest runs)
#   ./test.sh --quick [ctest arguments]   the first pass alone: the GCC build and its tests,
#                                 e.g. ./test.sh --quick -R DemoRun
#   ./test.sh --fuzz SECONDS      builds build-asan, then fuzzes every reader for SECONDS
#                                 (scripts/fuzz.sh, which explains where findings go)
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh

configure_asan() {
  CC=clang-14 CXX=clang++-14 cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKIVERA_SANITIZE=ON -DKIVERA_FUZZ=ON -DKIVERA_BENCH=OFF -DKIVERA_GENERATE_DATA=OFF >/dev/null
  cmake --build build-asan -j"$(nproc)"
}

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:check_initialization_order=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

quick=0
if [ "${1:-}" = "--quick" ]; then
  quick=1
  shift
fi

if [ "${1:-}" = "--fuzz" ]; then
  seconds="${2:?usage: ./test.sh --fuzz SECONDS}"
  configure_asan
  exec ./scripts/fuzz.sh --fuzz "$seconds" build-asan
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"

export LIBGL_ALWAYS_SOFTWARE=1
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
# Each pass gives xvfb-run an auth file: without one it makes and removes a temporary
# directory of its own, and a failed removal would turn a passing run's code into 5.
xvfb-run -a -f "$PWD/build/Xauthority" -s '-screen 0 1024x768x24' \
  ctest --test-dir build --output-on-failure -j2 "$@"
[ "$quick" = 0 ] || exit 0

# The generated data/ from the first pass is shared, so it is not generated again.
configure_asan
# Mesa unloads its driver when the display closes and keeps a few blocks past that; with
# the driver resident LeakSanitizer can name them and scripts/lsan.supp lets them pass.
# The same holds for Mesa's EGL, which SDL's offscreen driver loads and unloads.
preload="$(ls /usr/lib/*/dri/swrast_dri.so /usr/lib/*/libEGL_mesa.so.0 2>/dev/null | tr '\n' ':' || true)"
preload="${preload%:}"
xvfb-run -a -f "$PWD/build-asan/Xauthority" -s '-screen 0 1024x768x24' \
  env ${preload:+LD_PRELOAD="$preload"} ctest --test-dir build-asan --output-on-failure -j2 "$@"
