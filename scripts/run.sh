#!/usr/bin/env bash
# Installs what is missing, builds, and opens PDF Tessera.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
exec build/pdf-tessera
