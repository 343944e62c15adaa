#!/usr/bin/env bash
# Installs everything building, running and testing need: Debian packages, then the pinned
# npm packages (npm ci). Safe to run again: it installs only what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

pkgs=(
  build-essential cmake pkg-config libgtest-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev
  chromium webkit2gtk-driver xvfb xauth xdotool x11-utils
  qpdf poppler-utils
  camlidl-doc  # a real 26-page manual for end-to-end tests: /usr/share/doc/camlidl/camlidl-1.04.doc.pdf
)
command -v node >/dev/null && command -v npm >/dev/null || pkgs+=(nodejs npm)

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""; [ "$(id -u)" = 0 ] || sudo=sudo
  echo "setup: installing ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# Browsers come from Debian only; never let a package download one.
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1
if [ ! -f node_modules/.package-lock.json ] \
   || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
