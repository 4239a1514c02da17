#!/usr/bin/env bash
# Installs every Debian package the project needs, and nothing from anywhere
# else. Idempotent: when all packages are present it does nothing; otherwise it
# runs `apt-get update` once and installs only the missing ones.
set -euo pipefail

PACKAGES=(
  # toolchain
  g++ cmake ninja-build ccache mold pkg-config make
  # style checks: `make format` and its test (clang-format 14), the size report
  clang-format universal-ctags
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  # IM core
  libboost-dev libssl-dev libpugixml-dev zlib1g-dev
  # IM protocol schema and packet conversion
  protobuf-compiler libprotobuf-dev libtinyxml-dev
  # platform; the HTTP transfer engine (libcurl with OpenSSL)
  nlohmann-json3-dev libcurl4-openssl-dev
  # business layer: Unicode rules and regular expressions
  libicu-dev
  # business layer: the user's encrypted database
  libsqlcipher-dev
  # business layer: zip and tar.gz archives (logs and crash reports)
  libarchive-dev
  # user interface: Qt 6 widgets (and moc/rcc), and the only fonts the
  # offscreen screenshot tests admit
  qt6-base-dev qt6-base-dev-tools fonts-dejavu-core
  # user interface: global hot keys on X11 (key grabs, keysyms), and the
  # x11-labelled tests that press them on a virtual display
  libxcb1-dev libxcb-keysyms1-dev xvfb xdotool
  # user interface: alert sounds
  qt6-multimedia-dev
  # the desktop entry's check (desktop-file-validate)
  desktop-file-utils
)
# `make fuzz` (not `make test`) also needs clang, its libFuzzer and sanitizer
# runtimes, and llvm-symbolizer (package llvm), which turns the addresses of a
# crash report into functions, files and lines.
if [ "${KO_FUZZ_DEPS:-0}" = 1 ]; then
  PACKAGES+=(clang libclang-rt-14-dev llvm)
fi

missing=()
for pkg in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
