#!/usr/bin/env bash
# Builds the host (with the page compiled in) into build/: build/pdf-tessera and the
# test twin build/pdf-tessera-automation, plus the unit tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S host -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)"
