#!/usr/bin/env bash
# Installs the Debian packages that Moonline needs for playing ("play"),
# for playing and testing ("test"), or for the Windows build ("windows") or
# the browser's ("web"), both of which the tests include. As root it runs apt-get; otherwise it
# prints the exact sudo line to run and fails.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
want=${1:-play}

packages=()
while read -r purpose name; do
  case "$purpose" in
    ''|'#'*) continue ;;
    play) packages+=("$name") ;;
    test) [ "$want" = test ] && packages+=("$name") ;;
    windows|web) { [ "$want" = test ] || [ "$want" = "$purpose" ]; } && packages+=("$name") ;;
  esac
done < "$here/debian-packages.txt"

missing=()
for p in "${packages[@]}"; do
  # The npm that comes with a Node.js from elsewhere than Debian will do.
  [ "$p" = npm ] && command -v npm >/dev/null && continue
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
else
  echo "Moonline needs these Debian packages. Install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
