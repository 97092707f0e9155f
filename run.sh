#!/usr/bin/env bash
# Installs what is missing, builds the program alone (the tests and benchmarks are .ci/run's),
# and starts the analyser with the arguments given.
set -euo pipefail
cd "$(dirname "$0")"
bash .ci/install
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target quelmora
exec build/host/quelmora "$@"
