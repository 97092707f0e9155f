#!/usr/bin/env bash
# Installs what building and running the program needs (not what CI adds), builds the program
# alone (the tests and benchmarks are .ci/run's) and starts the analyser with the arguments given.
set -euo pipefail
cd "$(dirname "$0")"
bash .ci/install program
# A first configuration leaves out the tests and benchmarks, whose packages are CI's; a build
# folder configured before keeps its choice (.ci/build turns them on).
options=()
if [ ! -f build/CMakeCache.txt ]; then options=(-DQUELMORA_TESTS=OFF -DQUELMORA_BENCH=OFF); fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null
cmake --build build -j"$(nproc)" --target quelmora
exec build/host/quelmora "$@"
