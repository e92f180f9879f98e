#!/usr/bin/env bash
# Makes the release: kivera6-invitro_VERSION_ARCH.deb (installs under /usr, names its runtime
# dependencies) and kivera6-invitro-VERSION-linux-ARCH.tar.gz (the same tree: bin/, share/
# with the data, desktop entry, icon, README, licence and third-party notices), each with a
# .sha256, in build-release/packages/. Built as the tests build it (RelWithDebInfo), stripped.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh --play
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIVERA_BENCH=OFF \
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
cmake --build build-release -j"$(nproc)" --target kivera6-invitro kivera-tool kivera-data
rm -rf build-release/packages
(cd build-release && cpack -B "$PWD/packages" >/dev/null)
rm -rf build-release/packages/_CPack_Packages
ls -l build-release/packages/
