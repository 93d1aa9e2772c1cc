#!/usr/bin/env bash
# Makes the Debian packages from a build tree: kdr-programacao (stripped binaries) and
# kdr-programacao-dbgsym (their debug information), and checks both with lintian when it is
# installed. Usage: scripts/package.sh [BUILD_DIR [OUT_DIR]]; defaults build/ and
# BUILD_DIR/debs. Needs dpkg-dev and file (cpack computes dependencies with them).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${KDR_BUILD_DIR:-$root/build}}"
out="${2:-$build/debs}"

rm -rf "$out"
mkdir -p "$out"
cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
  { cat "$out/cpack.log" >&2; echo "package: o cpack não gerou o pacote." >&2; exit 1; }
deb="$(ls "$out"/kdr-programacao_*.deb)"
ddeb="$(ls "$out"/kdr-programacao-dbgsym_*.ddeb)"

# CPack writes the debug package's checksums with its own absolute paths and gives it no
# documents; mend it as Debian lays a debug package out: its doc folder a link to the main
# package's, which it depends on at the same version.
work="$(mktemp -d /tmp/kdr-dbgsym.XXXXXX)"
trap 'rm -rf "$work"' EXIT
dpkg-deb -R "$ddeb" "$work/root"
(cd "$work/root" && find usr -type f -print0 | sort -z | xargs -0 md5sum >DEBIAN/md5sums)
mkdir -p "$work/root/usr/share/doc"
ln -s kdr-programacao "$work/root/usr/share/doc/kdr-programacao-dbgsym"
dpkg-deb --root-owner-group --build "$work/root" "$ddeb" >/dev/null

echo "package: $deb"
echo "package: $ddeb"
if command -v lintian >/dev/null; then
  # Errors fail; the warnings left are explained in docs/install.md.
  status=0
  lintian --fail-on error --tag-display-limit 0 "$deb" "$ddeb" >"$out/lintian.txt" 2>&1 || status=$?
  grep -v '^running with root privileges' "$out/lintian.txt" || true
  [ "$status" -eq 0 ] || { echo "package: o lintian encontrou erros (saída $status)." >&2; exit 1; }
fi
