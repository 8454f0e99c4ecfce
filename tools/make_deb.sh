#!/bin/bash
# Builds the Debian package of kavin from a copy of the sources, so that the source tree
# and its build directories stay as they are, and checks it with lintian, which must
# report no errors.
#
# Usage: tools/make_deb.sh SOURCE_DIR OUTPUT_DIR
# leaves OUTPUT_DIR/kavin_VERSION_ARCH.deb (and the .changes and .buildinfo beside it).
# JOBS sets the number of parallel build jobs (default: the number of processors).
set -euo pipefail

source_dir=$(cd "$1" && pwd)
mkdir -p "$2"
output_dir=$(cd "$2" && pwd)
version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)
architecture=$(dpkg-architecture -q DEB_HOST_ARCH)
tree="$output_dir/kavin-$version"

rm -rf "$tree" "$output_dir"/kavin_"$version"_* "$output_dir"/kavin-dbgsym_"$version"_*
mkdir -p "$tree"
# In a checkout: the files git knows of, new ones too, but nothing that it ignores (the
# build directories). Elsewhere: everything but the build directories.
if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
        tar --null -T - -cf -) | tar -C "$tree" -xf -
else
    tar -C "$source_dir" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$tree" -xf -
fi

DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:+$DEB_BUILD_OPTIONS }parallel=${JOBS:-$(nproc)}"
export DEB_BUILD_OPTIONS
(cd "$tree" && dpkg-buildpackage --build=binary --no-sign)

changes="$output_dir/kavin_${version}_${architecture}.changes"
lintian --fail-on error --info "$changes"
rm -rf "$tree"
echo "Built $output_dir/kavin_${version}_${architecture}.deb"
