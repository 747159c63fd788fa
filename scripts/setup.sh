#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need, plus any
# package names given as arguments.
# Idempotent: packages already present are left alone; apt runs only when something is missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config clang-format
  libsqlite3-dev sqlite3 libutf8proc-dev libpugixml-dev libzip-dev libxlsxwriter-dev
  libsodium-dev libgtest-dev libgmock-dev libbenchmark-dev
  libfltk1.3-dev xvfb xauth x11-apps x11-utils imagemagick
  # The spreadsheet tests read our .xlsx files back with an independent reader.
  python3-openpyxl
  libpq-dev postgresql
)
# The line editing and history of "bontaro shell".
packages+=(libreadline-dev)
# The command-line parsing of the bontaro tool.
packages+=(libcli11-dev)
# Extra packages a caller needs on top (fuzz/run asks for clang and the libFuzzer runtime).
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  echo "setup: installing ${missing[*]}"
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
