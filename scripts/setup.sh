#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12, then builds everything. A Node too
# old for the page's tools is left alone; a current one goes under .tools/node.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config git ca-certificates
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev libsecret-1-dev
  libcurl4-openssl-dev libbrotli-dev nlohmann-json3-dev zlib1g-dev libssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  chromium
  xvfb xauth dbus dbus-x11 gnome-keyring libsecret-tools at-spi2-core xdotool python3 python3-dbus python3-xlib
  python3-gi gir1.2-glib-2.0 gir1.2-gdkpixbuf-2.0 gir1.2-gtk-3.0 curl
  fonts-noto-cjk webkit2gtk-driver python3-selenium clang-format
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Debian's Node is too old for the page's tools, but its npm can fetch a current one.
source scripts/node_env.sh
use_project_node
command -v npm >/dev/null || missing+=(nodejs npm)
if ((${#missing[@]})); then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

ensure_node
npm ci --no-audit --no-fund

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
