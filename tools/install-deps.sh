#!/usr/bin/env bash
# Installs what the build and the tests need on Debian, when run as root or with sudo.
# Usage: tools/install-deps.sh [native|win32|all]
set -euo pipefail

scope=${1:-all}
native_pkgs=(cmake make g++ pkg-config googletest libgtest-dev libbenchmark-dev libfec-dev
             libcli11-dev nlohmann-json3-dev gnuplot-nox clang libclang-rt-14-dev
             pandoc man-db dpkg-dev file time minimodem direwolf sox python3 chromium)
win32_pkgs=(g++-mingw-w64-i686 wine wine32:i386 fonts-wine xvfb xauth imagemagick)

case "$scope" in
    native) want=("${native_pkgs[@]}") ;;
    win32) want=("${win32_pkgs[@]}") ;;
    all) want=("${native_pkgs[@]}" "${win32_pkgs[@]}") ;;
    *) echo "usage: $0 [native|win32|all]" >&2; exit 2 ;;
esac

missing=()
for pkg in "${want[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$pkg")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if ! command -v apt-get >/dev/null 2>&1; then
    echo "This is not a Debian system. Install the equivalents of: ${missing[*]}" >&2
    echo "(CMake 3.25+, a C++20 compiler, GoogleTest, Google Benchmark, libfec, CLI11, nlohmann-json, gnuplot," >&2
    echo " pandoc, man, dpkg-shlibdeps, file, Python 3, Chromium," >&2
    echo " clang with libFuzzer, the i686 mingw-w64 cross compiler, 32-bit Wine with its fonts, Xvfb)." >&2
    exit 1
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
        sudo=(sudo)
    else
        echo "Missing packages: ${missing[*]}" >&2
        echo "Run as root: apt-get install ${missing[*]}" >&2
        exit 1
    fi
fi

echo "Installing: ${missing[*]}"
if printf '%s\n' "${missing[@]}" | grep -q ':i386'; then
    "${sudo[@]}" dpkg --add-architecture i386
fi
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
