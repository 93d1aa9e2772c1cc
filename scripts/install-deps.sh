#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need; only the missing ones,
# so a second run costs a dpkg query and nothing more.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config ccache
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev
  qt6-l10n-tools qt6-tools-dev qt6-translations-l10n
  libqt6sql6-sqlite libqt6sql6-psql libqt6sql6-ibase
  libsqlite3-dev libpq-dev libxlsxwriter-dev zlib1g-dev
  python3-openpyxl tzdata
  # The CSV read back by the spreadsheets themselves (tst_spreadsheetreaders), Gnumeric with
  # a locale of the language made by localedef: about 100 MB to download.
  libreoffice-calc-nogui gnumeric locales
  xvfb xauth poppler-utils qpdf fonts-liberation
  openssl systemd
  at-spi2-core python3-pyatspi dbus-x11 xdotool orca
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq || { echo "install-deps: apt-get update falhou; verifique a rede e as fontes do apt." >&2; exit 1; }
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null ||
  { echo "install-deps: apt-get install falhou para: ${missing[*]}" >&2; exit 1; }
for p in "${missing[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
    { echo "install-deps: o pacote $p não ficou instalado." >&2; exit 1; }
done
