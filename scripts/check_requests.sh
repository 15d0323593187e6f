#!/usr/bin/env bash
# Checks that no code stores into the processor's IntRequest: requests are raised and lowered only through
# IntRequest.Raise and IntRequest.Lower, which keep the host's bits that share the word. (The type has no
# store, so such code does not build either; this also catches it in code that is not built here.)
set -euo pipefail
cd "$(dirname "$0")/.."

found=$(grep -rnE 'IntRequest[[:space:]]*(\.|->)[[:space:]]*(store|exchange)[[:space:]]*\(|IntRequest[[:space:]]*=[^="%]' \
    --include='*.cpp' --include='*.h' core trace platform machine panel app runner bench fuzz tests || true)
if [[ -n "$found" ]]; then
    echo "$found"
    echo "IntRequest is stored into above: raise or lower a request with IntRequest.Raise or IntRequest.Lower"
    exit 1
fi
echo "requests: IntRequest is never stored into"
