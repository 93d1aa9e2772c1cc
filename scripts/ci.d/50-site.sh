#!/usr/bin/env bash
# The site of docs/deployment.md as test hosts (network namespaces), short: every fault
# scenario once with few desktops. It installs what it needs (haproxy, nftables, vde2,
# PostgreSQL 15 ...), builds into the CI build folder and fails on any wrong answer or
# failed check.
set -euo pipefail
cd "$(dirname "$0")/../.."
timeout 1200 bash bench/site/run.sh --short
