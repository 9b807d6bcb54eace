#!/usr/bin/env bash
# Installs what the build, the tests and the programs need, by Debian package name.
# Safe to run again: apt-get skips what is already there. "setup.sh --package" installs only what
# the build of the Debian package needs (cmake -DVESTAREL_TESTS=OFF), none of the tests' tools.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive

package_build=(
  g++ cmake ninja-build ccache pkg-config
  # The fast linker the build uses where it is installed (CMakeLists.txt, VESTAREL_LINKER).
  mold
  qt6-base-dev qt6-base-dev-tools libqt6sql6 qt6-multimedia-dev qt6-charts-dev
  libqt6opengl6-dev
  libgl-dev
  firebird-dev libfbclient2
  libzip-dev libcurl4-openssl-dev libzint-dev libcpp-httplib-dev libmicrohttpd-dev libssl-dev
  # The Debian package (CPack's shlibdeps needs dpkg-shlibdeps and file) and its manual pages.
  dpkg-dev file help2man
)
packages=(
  "${package_build[@]}"
  libgtest-dev libgmock-dev
  firebird3.0-server-core firebird3.0-utils firebird3.0-server
  xvfb xauth fonts-dejavu-core
  # Mouse and keys given through the X server by the tests that drive a window under Xvfb.
  xdotool
  # Printed output read back by the tests (pdftotext, pdftoppm); Arial's metric twin for the reports.
  poppler-utils fonts-liberation2
  # The barcode scanner that reads the printed labels back (zbarimg).
  zbar-tools
  # The template zip, made as the README tells an administrator to make one (zip -r).
  zip
  chromium
  python3-dbf python3-dbfread
  # The export's files read back by the tests (Python's csv module, xmllint).
  python3 libxml2-utils
  # The plots of docs/performance.md (tools/perf-plots).
  python3-matplotlib
  # The local SMTP server of the e-mail tests, and the test CA and certificates it serves.
  python3-aiosmtpd openssl
  # The Z39.50/SRU test server (yaz-ztest) that stands in for the lookups' gateway.
  yaz
  # The TLS reverse proxy in front of the web search server, started by its tests on loopback ports.
  nginx-light
  locales
  # The checks of the package and its menu entries run by the tests.
  lintian desktop-file-utils
  # The package's checks of its software-centre description (appstreamcli) and of its service
  # unit's sandbox (systemd-analyze; installing systemd starts nothing where it is not PID 1).
  appstream systemd
  # The load that tools/stress-tests keeps the machine under while the suite runs again and again.
  stress-ng
  # The fuzz targets (fuzz/, .ci/stages/30-fuzz): clang and its libFuzzer and sanitizer runtimes.
  clang-14 libclang-rt-14-dev
)

if [ "${1:-}" = --package ]; then
  packages=("${package_build[@]}")
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  # The packages' own services (nginx's default site on port 80, the Firebird server) are not
  # started by the install: a policy that refuses every start is in place while it runs, and
  # whatever policy the machine had before is put back afterwards.
  policy=/usr/sbin/policy-rc.d
  saved_policy=""
  if [ -e "$policy" ]; then
    saved_policy=$(mktemp)
    $SUDO cp -p "$policy" "$saved_policy"
  fi
  restore_policy() {
    if [ -n "$saved_policy" ]; then
      $SUDO cp -p "$saved_policy" "$policy" && rm -f "$saved_policy"
    else
      $SUDO rm -f "$policy"
    fi
  }
  trap restore_policy EXIT
  printf '#!/bin/sh\n# Written by setup.sh for the length of its package install.\nexit 101\n' | $SUDO tee "$policy" >/dev/null
  $SUDO chmod 755 "$policy"
  # The server package asks nothing when DEBIAN_FRONTEND is noninteractive.
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
  restore_policy
  trap - EXIT
  # Where systemd runs, the services that this install brought stay off until the user enables
  # them (the README's "Several workstations" tells how for the Firebird server); a service the
  # user enabled before is left as it is. The tests start what they need themselves.
  if [ -d /run/systemd/system ] && command -v systemctl >/dev/null 2>&1; then
    for pair in nginx-light:nginx firebird3.0-server:firebird3.0; do
      if [[ " ${missing[*]} " == *" ${pair%%:*} "* ]]; then
        $SUDO systemctl disable --now "${pair#*:}" >/dev/null 2>&1 || true
      fi
    done
  fi
fi

# A UTF-8 locale for the tests (the test main fixes en_US).
if ! locale -a 2>/dev/null | grep -qi '^en_US.utf8$'; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO sed -i 's/^# *en_US.UTF-8/en_US.UTF-8/' /etc/locale.gen 2>/dev/null || true
  $SUDO locale-gen >/dev/null 2>&1 || true
fi
