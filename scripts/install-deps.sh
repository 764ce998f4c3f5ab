#!/usr/bin/env bash
# Installs the Debian packages that building and testing the suite needs;
# with --run-time also what the programs start at run time on a desktop.
# Runs as root, or through sudo when it is available.
set -euo pipefail

packages=(
  # building the programs
  build-essential cmake ninja-build
  qt6-base-dev qt6-multimedia-dev  # the GUI programs
  qt6-svg-dev                      # Lintor's wiring pictures
  # the tests, fuzz targets and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-dev            # fuzz targets (libFuzzer)
  poppler-utils                    # printing tests read PDF files back
)
# What the programs run: the desktop's opener (xdg-open; xdg-mime) for
# documents and help pages, and the MIME database tool
# (update-mime-database) that registers the report file type. Without them
# the programs still start; documents then do not open.
run_time_packages=(xdg-utils shared-mime-info)

case "${1:-}" in
  --run-time) packages+=("${run_time_packages[@]}") ;;
  "") ;;
  *) echo "usage: install-deps.sh [--run-time]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -ne 0 ] && as_root=(sudo)
"${as_root[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
