#!/usr/bin/env bash
# Runs veskan on the shipped example; filled in when the whole run is available.
set -euo pipefail
echo "make demo: not yet available (the complete run of veskan is still being built)."
