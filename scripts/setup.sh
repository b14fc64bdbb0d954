#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what building, running and testing Nuvra need on Debian 12, and
# nothing that is already there. Uses sudo when not run as root.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev libgl-dev
  qt6-svg-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-liberation2 locales
  clang libclang-rt-14-dev
  desktop-file-utils appstream dpkg-dev file shared-mime-info libxml2-utils
  libxcb1-dev libxcb-damage0-dev xvfb xdotool weston qt6-wayland
  dbus-daemon at-spi2-core python3-pyatspi
  orca speech-dispatcher speech-dispatcher-audio-plugins speech-dispatcher-espeak-ng espeak-ng
)
if [ "${NUVRA_SETUP_RUN:-}" = 1 ]; then
  # Playing sound needs a backend, and Qt's dialogs their French texts;
  # the test suite needs neither.
  packages+=(gstreamer1.0-plugins-good gstreamer1.0-pulseaudio qt6-translations-l10n)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Another package manager at work (an update in the background, a
# software centre) holds apt's or dpkg's lock: wait for it, up to half an
# hour, rather than fail.
apt_get() {
  local log tries=0
  log=$(mktemp)
  while :; do
    # pipefail: the pipeline fails when apt-get does.
    if as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=60 "$@" 2>&1 | tee "$log"; then
      rm -f "$log"
      return 0
    fi
    if grep -qE 'Could not get lock|Unable to (acquire|lock)' "$log" && [ $tries -lt 180 ]; then
      tries=$((tries + 1))
      echo "Waiting for another package manager to finish"
      sleep 10
      continue
    fi
    rm -f "$log"
    return 1
  done
}

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  apt_get update
  apt_get install -y --no-install-recommends "${missing[@]}"
fi

# The test suite also runs in a French locale.
if ! locale -a 2>/dev/null | grep -qi '^fr_FR\.utf-\?8$'; then
  echo "Generating the fr_FR.UTF-8 locale"
  if [ -f /etc/locale.gen ] && grep -q '^# *fr_FR.UTF-8' /etc/locale.gen; then
    as_root sed -i 's/^# *\(fr_FR.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  elif ! grep -q '^fr_FR.UTF-8' /etc/locale.gen 2>/dev/null; then
    echo 'fr_FR.UTF-8 UTF-8' | as_root tee -a /etc/locale.gen >/dev/null
  fi
  as_root locale-gen
fi
