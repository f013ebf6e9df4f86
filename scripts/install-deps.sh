#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only when one is missing.
# openbox and icewm, xdotool, wmctrl, x11-utils (xprop, xwininfo, xmessage) and imagemagick
# (import, convert: what a click changed in a window) run the smoke test under a window
# manager (tests/smoke/window-manager.sh). xdg-utils gives the program its desktop opener
# (xdg-open) for the project summary, the help and the export folder. libxcb1-dev: the
# platform layer asks the X server where a window is.
set -euo pipefail
packages=(build-essential cmake ninja-build pkg-config zlib1g-dev lzma-dev
          libgtest-dev libgmock-dev libbenchmark-dev
          qt6-base-dev qt6-svg-dev fonts-dejavu-core ccache clang libclang-rt-14-dev
          xvfb xauth libx11-dev libxcb1-dev
          openbox icewm xdotool wmctrl x11-utils imagemagick xdg-utils)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
