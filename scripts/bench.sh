#!/usr/bin/env bash
# Installs what is missing, builds, and runs every benchmark: one table on standard output,
# the same figures as JSON under bench/results/. Never part of the test command.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
need=(libbenchmark-dev)
# Real PDFs: the shared corpus when present, otherwise Debian's documentation packages.
[ -d ../shared/corpus ] || need+=(texlive-latex-base-doc texlive-pictures-doc)
missing=()
for p in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""; [ "$(id -u)" = 0 ] || sudo=sudo
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
  cmake -S host -B build >/dev/null && cmake --build build -j"$(nproc)"
fi
node bench/run.mjs "$@"
