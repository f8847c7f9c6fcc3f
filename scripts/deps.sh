#!/usr/bin/env bash
# Installs the Debian packages the monitor, its tools and its tests need, and the
# font alias the screens rely on. Fast and silent when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  qtbase5-dev qtbase5-dev-tools libqt5sql5-sqlite libqt5serialport5-dev
  libopencv-dev opencv-doc
  libgoogle-glog-dev libjsoncpp-dev libqcustomplot-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-apps imagemagick
  fonts-wqy-microhei fontconfig sqlite3
  libarchive-tools libssl-dev
  libmosquitto-dev mosquitto openssl
  libaravis-dev aravis-tools-cli gir1.2-aravis-0.8 libusb-1.0-0-dev iproute2 util-linux
  libcurl4-openssl-dev libcpp-httplib-dev
  qttools5-dev qttools5-dev-tools
  nodejs lintian
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The screens name the SimHei font, which is not free: resolve it to an installed CJK font.
alias_file=/etc/fonts/conf.d/65-moldmonitor-simhei.conf
alias_text='<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <alias binding="same">
    <family>SimHei</family>
    <prefer><family>WenQuanYi Micro Hei</family></prefer>
  </alias>
</fontconfig>'
if [ "$(cat "$alias_file" 2>/dev/null)" != "$alias_text" ]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo
  echo "$alias_text" | $sudo tee "$alias_file" >/dev/null
  fc-cache -f >/dev/null 2>&1 || true
fi
