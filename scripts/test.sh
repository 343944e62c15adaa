#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: host unit tests (CTest), page tests
# in Chromium, and end-to-end tests of the real host under its own Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
ctest --test-dir build --output-on-failure
node --test --test-concurrency=1 --test-reporter=spec test/page/ test/e2e/
