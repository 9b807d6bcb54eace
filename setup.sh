#!/usr/bin/env bash
# Installs what the build, the tests and the programs need, by Debian package name.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive

packages=(
  g++ cmake ninja-build ccache pkg-config
  libgtest-dev libgmock-dev
  qt6-base-dev qt6-base-dev-tools libqt6sql6 qt6-multimedia-dev qt6-charts-dev
  libqt6opengl6-dev
  libgl-dev
  firebird-dev libfbclient2 firebird3.0-server-core firebird3.0-utils firebird3.0-server
  libzip-dev libcurl4-openssl-dev libzint-dev libcpp-httplib-dev libssl-dev
  xvfb xauth fonts-dejavu-core
  # Printed output read back by the tests (pdftotext, pdftoppm); Arial's metric twin for the reports.
  poppler-utils fonts-liberation2
  # The barcode scanner that reads the printed labels back (zbarimg).
  zbar-tools
  chromium
  python3-dbf python3-dbfread
  # The export's files read back by the tests (Python's csv module, xmllint).
  python3 libxml2-utils
  # The local SMTP server of the e-mail tests, and the test CA and certificates it serves.
  python3-aiosmtpd openssl
  # The Z39.50/SRU test server (yaz-ztest) that stands in for the lookups' gateway.
  yaz
  locales
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  # The server package asks nothing when DEBIAN_FRONTEND is noninteractive.
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# A UTF-8 locale for the tests (the test main fixes en_US).
if ! locale -a 2>/dev/null | grep -qi '^en_US.utf8$'; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO sed -i 's/^# *en_US.UTF-8/en_US.UTF-8/' /etc/locale.gen 2>/dev/null || true
  $SUDO locale-gen >/dev/null 2>&1 || true
fi
