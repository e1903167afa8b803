#!/usr/bin/env bash
# Installs the Debian packages the build needs, when they are missing.
set -euo pipefail
PACKAGES=(build-essential cmake ninja-build clang libclang-rt-14-dev pkg-config
          libgtest-dev libgmock-dev libbenchmark-dev
          libpng-dev zlib1g-dev libjpeg-dev libstb-dev libfreetype-dev libfontconfig-dev
          fonts-dejavu-core libsdl2-dev
          # Mesa's EGL and OpenGL ES: the reference renderer of the benchmarks, nothing else
          libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
