#!/usr/bin/env bash
# Builds the demo and kivera-tool (installing what building and playing need, nothing of the
# test toolchain) and runs the demo. Arguments pass through: ./run.sh -fps
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh --play
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target kivera6-invitro kivera-tool
exec ./build/kivera6-invitro "$@"
