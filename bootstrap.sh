#!/bin/sh
# On a fresh Debian machine: installs what is missing (as root, or through
# sudo), builds quorlings in build/, and runs build/quorlings on the bundled
# sample data in examples/ (every document there is cached, so no network is
# needed). The report lands in examples/quorlings.html. Arguments go to CMake,
# for example -DQUORLINGS_SERVICE_HOST=www.example.com.
set -eu
cd "$(dirname "$0")"

packages="build-essential cmake pkg-config libcurl4-openssl-dev zlib1g-dev libssl-dev libgtest-dev python3 openssl ca-certificates"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  if [ "$(id -u)" -eq 0 ]; then
    sudo=""
  elif command -v sudo >/dev/null 2>&1; then
    sudo="sudo"
  else
    echo "bootstrap.sh: missing packages:$missing; run this script as root, or install sudo" >&2
    exit 1
  fi
  $sudo apt-get update -q
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
fi

cmake -S . -B build "$@"
cmake --build build -j"$(nproc)"
cd examples
../build/quorlings alice
echo "report: examples/quorlings.html"
