#!/usr/bin/env bash
# Runs the browser tests: installs playwright-core from the committed lock file when missing
# (never a browser: the tests drive the system's Chromium), then node's own test runner.
set -euo pipefail
cd "$(dirname "$0")"
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1
if [[ ! -d node_modules/playwright-core ]]; then
  npm ci --no-audit --no-fund
fi
exec node --test ./*.test.mjs
