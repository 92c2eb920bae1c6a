#!/usr/bin/env bash
# Builds the Debian package of the build folder with CPack in a temporary
# folder and checks it with dpkg-deb: its metadata, its files, the pkg-config
# prefix it carries, and that apt would install it (a simulation).
#
# Usage: check_deb.sh CMAKE CPACK BUILD_DIR VERSION
set -euo pipefail
cmake=$1 cpack=$2 build=$3 version=$4

for tool in dpkg-deb dpkg; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is not installed"; exit 77; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/zorare-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# cpack's own install step builds the tree first; a test must not rebuild
# what other tests run from. So the build is installed into a staging folder
# the way cpack does it (prefix /usr under DESTDIR), and cpack packs that
# folder with the project's package settings.
DESTDIR=$work/stage "$cmake" --install "$build" --prefix /usr >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; fail "cmake --install $build"; }
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" \
  -D CPACK_INSTALL_CMAKE_PROJECTS= -D "CPACK_INSTALLED_DIRECTORIES=$work/stage;." >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack -G DEB"; }
arch=$(dpkg --print-architecture)
deb=$work/out/zorare_${version}_${arch}.deb
[ -f "$deb" ] || { ls "$work/out" >&2; fail "no $deb"; }

# Metadata.
info=$(dpkg-deb -I "$deb")
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = zorare ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)'"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)'"
[ "$(field Maintainer)" = "zorare developers" ] || fail "Maintainer is '$(field Maintainer)'"
for dep in libc6 libstdc++6; do
  [[ ",$(field Depends | tr -d ' ')," == *",$dep"[,\(]* ]] || fail "Depends '$(field Depends)' lacks $dep"
done
[ -n "$(field Description)" ] || fail "no Description"
grep -q 'shlibs' <<<"$info" || fail "no shlibs control file: $info"

# Files: everything below /usr, the driver where hosts look for it, the
# library with its soname links, headers, CMake package and pkg-config file.
listing=$(dpkg-deb -c "$deb" | awk '{ s = $6; for (i = 7; i <= NF; i++) s = s " " $i; print s }')
while read -r entry; do
  grep -qxF -- "$entry" <<<"$listing" || { echo "$listing" >&2; fail "the package lacks '$entry'"; }
done <<'LIST'
./usr/lib/zorare/drivers/ZORARE.TMJ
./usr/lib/libzidezezn.so.1.110.0
./usr/lib/libzidezezn.so.1 -> libzidezezn.so.1.110.0
./usr/lib/libzidezezn.so -> libzidezezn.so.1
./usr/include/zorare.h
./usr/include/zidezezn.h
./usr/lib/cmake/zorare/zorareConfig.cmake
./usr/lib/cmake/zorare/zorareConfigVersion.cmake
./usr/lib/cmake/zorare/zorareTargets.cmake
./usr/lib/pkgconfig/zorare.pc
./usr/share/man/man1/zorare.1
LIST
outside=$(awk '{ print $1 }' <<<"$listing" | grep -v -E '^\./$|^\./usr/$|^\./usr/(bin|include|lib|share)/' || true)
[ -z "$outside" ] || fail "files outside /usr/{bin,include,lib,share}: $outside"

dpkg-deb -x "$deb" "$work/root"
grep -qx 'prefix=/usr' "$work/root/usr/lib/pkgconfig/zorare.pc" || fail "zorare.pc: $(cat "$work/root/usr/lib/pkgconfig/zorare.pc")"
if grep -rqF "$build" "$work/root/usr/lib/cmake" "$work/root/usr/lib/pkgconfig"; then
  fail "the package's CMake or pkg-config files name the build folder $build"
fi

# Would apt install it here? (A simulation: changes nothing.)
if command -v apt-get >/dev/null; then
  apt-get install -s -q "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt-get install -s $deb"; }
  grep -q '^Inst zorare ' "$work/apt.log" || { cat "$work/apt.log" >&2; fail "apt would not install zorare"; }
fi
echo "PASSED: $(basename "$deb")"
