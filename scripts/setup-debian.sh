#!/usr/bin/env bash
# Installs what building, testing and benchmarking need on Debian (GNU time reports the
# benchmarks' peak memory; clang-format-14 checks the layout), and only what is missing, so
# that a machine that has everything is not touched and needs no network.
set -euo pipefail

# slurmctld, slurmd, slurm-client and munge: the cluster test starts a one-node cluster of its own.
# nlohmann-json3-dev writes and reads the run journal; libssl-dev gives SHA-256 (libcrypto).
# clang-14 and libclang-rt-14-dev (libFuzzer and the ThreadSanitizer runtime): the fuzz targets
# and the ThreadSanitizer build. chromium: the report's HTML page is tested by loading it headless.
# texlive-latex-base (pdflatex) and texlive-latex-recommended (booktabs.sty): the report's LaTeX
# tables are tested by compiling them.
packages=(cmake ninja-build gcc g++ libgtest-dev python3 time git clang-format-14
  slurmctld slurmd slurm-client munge nlohmann-json3-dev libssl-dev clang-14 libclang-rt-14-dev
  chromium texlive-latex-base texlive-latex-recommended)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  as_root=(sudo)
fi
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
