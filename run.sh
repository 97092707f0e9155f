#!/usr/bin/env bash
# Installs what is missing, builds, and starts the analyser with the arguments given.
set -euo pipefail
cd "$(dirname "$0")"
bash .ci/install
bash .ci/build build
if [ -x build/host/quelmora ]; then
  exec build/host/quelmora "$@"
fi
exec build/engine/engine_probe "$@"
