#!/usr/bin/env bash
# Type-checks against types/tavi-desktop.d.ts: installs TypeScript from the committed lock file
# when missing, then runs check.mjs.
set -euo pipefail
cd "$(dirname "$0")"
if [[ ! -d node_modules/typescript ]]; then
  npm ci --no-audit --no-fund
fi
exec node check.mjs
