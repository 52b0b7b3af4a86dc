#!/bin/sh
# On a fresh Debian machine: installs what is missing, builds quorlings, and
# runs it on the bundled sample data in examples/ (every document there is
# cached, so no network is needed). The report lands in examples/quorlings.html.
set -eu
cd "$(dirname "$0")"

packages="build-essential cmake pkg-config libcurl4-openssl-dev zlib1g-dev libssl-dev libgtest-dev python3 openssl ca-certificates"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
  $sudo apt-get update -q
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
fi

cmake -S . -B build
cmake --build build -j"$(nproc)"
cd examples
../build/quorlings alice
echo "report: examples/quorlings.html"
