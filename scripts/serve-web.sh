#!/usr/bin/env bash
# Serves the browser build's page (build-web/site, made by
# scripts/build-web.sh) on this machine only, at http://127.0.0.1:8000/
# unless a port is given. Open that address in a browser to play.
#
#   scripts/serve-web.sh [PORT]
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f build-web/site/index.html ]; then
  echo "serve-web: build-web/site has no page yet: run scripts/build-web.sh first" >&2
  exit 1
fi
exec python3 web/serve.py build-web/site "${1:-8000}"
