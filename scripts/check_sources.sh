#!/usr/bin/env bash
# Checks that every C++ source file is named in the CMakeLists.txt of its folder (or of the nearest
# folder above that has one): sources are listed by name, so a file that is not listed is never built.
set -euo pipefail
cd "$(dirname "$0")/.."

missing=0
while IFS= read -r file; do
    dir=$(dirname "$file")
    list=$dir/CMakeLists.txt
    while [[ ! -f "$list" && "$dir" != "." ]]; do
        dir=$(dirname "$dir")
        list=$dir/CMakeLists.txt
    done
    relative=${file#"$dir"/}
    # A folder that still lists its sources by pattern builds every file anyway.
    grep -q 'file(GLOB' "$list" && continue
    if ! grep -qE "(^|[[:space:]/(])${relative//./\\.}([[:space:])]|$)" "$list"; then
        echo "$file is not listed in $list"
        missing=$((missing + 1))
    fi
done < <(find core trace platform machine toolchain panel app runner checker bench fuzz tests firmware -name '*.cpp' -not -path '*/build*' | sort)

if ((missing > 0)); then
    echo "$missing source files are not listed"
    exit 1
fi
echo "sources: every .cpp is listed in its CMakeLists.txt"
