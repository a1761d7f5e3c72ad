#!/usr/bin/env bash
# Installs what the desktop benchmark alone needs, from Debian: the Markdown editors it measures
# the program against, and what its screen helper is built with. Not part of the project's own
# set-up: nothing here is needed to build or test the program.
set -euo pipefail
peers=(retext gnome-text-editor zim apostrophe ghostwriter)
tools=(xvfb gcc libc6-dev libx11-dev libxext-dev libxtst-dev x11-xserver-utils)
missing=()
for package in "${peers[@]}"; do
  apt-cache show "$package" >/dev/null 2>&1 || { echo "not in this Debian release: $package"; missing+=("$package"); }
done
wanted=()
for package in "${peers[@]}" "${tools[@]}"; do
  [[ " ${missing[*]-} " == *" $package "* ]] && continue
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || wanted+=("$package")
done
if ((${#wanted[@]})); then
  sudo=(); [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${wanted[@]}"
fi
