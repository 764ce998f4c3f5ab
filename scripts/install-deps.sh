#!/usr/bin/env bash
# Installs the Debian packages the suite needs:
#   (no argument)  building everything and running every test (scripts/test-all.sh);
#   --run-time     building the programs and what they start at run time on a
#                  desktop (scripts/run-lintor.sh).
# Runs as root, or through sudo when it is available.
set -euo pipefail

build_packages=(
  build-essential cmake ninja-build
  qt6-base-dev qt6-multimedia-dev  # the GUI programs
  qt6-svg-dev                      # Lintor's wiring pictures
)
# What the programs run: the desktop's opener (xdg-open; xdg-mime) for
# documents and help pages, and the MIME database tool
# (update-mime-database) that registers the report file type. Without them
# the programs still start; documents then do not open.
run_time_packages=(xdg-utils shared-mime-info)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-dev            # fuzz targets (libFuzzer)
  poppler-utils                    # printing tests read PDF files back
  python3                          # the checks that generated sources and test files are current
  # The report file type's tests register it and ask the desktop's lookup
  # (xdg-mime) for it. Outside a desktop session xdg-mime asks `mimetype`,
  # which reads the registered types; without it `file` answers from the
  # content alone.
  "${run_time_packages[@]}" libfile-mimeinfo-perl
)

case "${1:-}" in
  --run-time) packages=("${build_packages[@]}" "${run_time_packages[@]}") ;;
  "") packages=("${build_packages[@]}" "${test_packages[@]}") ;;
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
