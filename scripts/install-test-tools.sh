#!/usr/bin/env bash
# Installs what only the tests need, when it is missing.
set -euo pipefail

# The tests check the BIDS export with the BIDS validator, an npm package: Node.js and npm
# from Debian where the machine has none, the validator (its version and every dependency
# pinned by the lock file) in tools/bids-validator/node_modules.
node_missing=()
command -v node >/dev/null 2>&1 || node_missing+=(nodejs)
command -v npm >/dev/null 2>&1 || node_missing+=(npm)
if [ ${#node_missing[@]} -gt 0 ]; then
  echo "Installing: ${node_missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${node_missing[@]}"
fi
validator_dir="$(cd "$(dirname "$0")/.." && pwd)/tools/bids-validator"
if [ ! -x "$validator_dir/node_modules/.bin/bids-validator" ]; then
  echo "Installing the BIDS validator into $validator_dir"
  (cd "$validator_dir" && npm ci --omit=dev --no-audit --no-fund --loglevel=error)
fi
