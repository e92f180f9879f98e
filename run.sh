#!/usr/bin/env bash
# Builds the demo (installing what is missing) and runs it. Arguments pass through: ./run.sh -fps
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target kivera6-invitro
exec ./build/kivera6-invitro "$@"
