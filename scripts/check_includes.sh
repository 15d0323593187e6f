#!/usr/bin/env bash
# Checks the layering by the include lines of the program's sources: core/ and trace/ use the standard
# library and each other only; toolchain/ the standard library, POSIX and the hexadecimal digits of
# machine/hex_number.h; and Qt is included only in platform/qt/ and app/. Prints every line that
# breaks a rule and fails when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

# The headers of the C++20 standard library, the C ones included.
standard=" algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat charconv chrono
cinttypes climits clocale cmath codecvt compare complex concepts condition_variable coroutine csetjmp
csignal cstdarg cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype deque exception
execution filesystem format forward_list fstream functional future initializer_list iomanip ios iosfwd
iostream istream iterator latch limits list locale map memory memory_resource mutex new numbers numeric
optional ostream queue random ranges ratio regex scoped_allocator semaphore set shared_mutex source_location
span sstream stack stdexcept stop_token streambuf string string_view syncstream system_error thread tuple
type_traits typeindex typeinfo unordered_map unordered_set utility valarray variant vector version "

# One blank on each side of every name, so that a name matches only as a whole.
standard=" $(tr -s '[:space:]' ' ' <<<"$standard") "

# The POSIX headers the toolchain runs its child processes and reads its files with.
posix=" fcntl.h poll.h signal.h spawn.h sys/stat.h sys/types.h sys/wait.h unistd.h "

failures=0
report() {
    echo "$1: $2"
    failures=$((failures + 1))
}

# Every include line of the program's own folders, as "file:line:text".
includes() {
    grep -rn --include='*.h' --include='*.cpp' -E '^[[:space:]]*#[[:space:]]*include' "$@" 2>/dev/null || true
}

while IFS= read -r hit; do
    [[ -z "$hit" ]] && continue
    where=$(cut -d: -f1,2 <<<"$hit")
    target=$(cut -d: -f3- <<<"$hit" | sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*//; s/[[:space:]].*$//')
    case "$target" in
    \"core/* | \"trace/*) ;;
    \<*\>)
        name=${target#<}
        name=${name%>}
        [[ "$standard" == *" $name "* ]] || report "$where" "core and trace include only the standard library and each other: $target"
        ;;
    *) report "$where" "core and trace include only the standard library and each other: $target" ;;
    esac
done < <(includes core trace)

while IFS= read -r hit; do
    [[ -z "$hit" ]] && continue
    where=$(cut -d: -f1,2 <<<"$hit")
    target=$(cut -d: -f3- <<<"$hit" | sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*//; s/[[:space:]].*$//')
    case "$target" in
    \"toolchain/* | \"machine/hex_number.h\") ;;
    \<*\>)
        name=${target#<}
        name=${name%>}
        [[ "$standard" == *" $name "* || "$posix" == *" $name "* ]] ||
            report "$where" "toolchain includes only the standard library, POSIX and machine/hex_number.h: $target"
        ;;
    *) report "$where" "toolchain includes only the standard library, POSIX and machine/hex_number.h: $target" ;;
    esac
done < <(includes toolchain)

while IFS= read -r hit; do
    [[ -z "$hit" ]] && continue
    file=${hit%%:*}
    case "$file" in
    platform/qt/* | app/*) continue ;;
    esac
    report "$(cut -d: -f1,2 <<<"$hit")" "Qt belongs in platform/qt/ and app/ only"
done < <(includes core trace platform machine panel firmware toolchain | grep -E '#[[:space:]]*include[[:space:]]*[<"](Q[A-Za-z]|Qt)')

if ((failures > 0)); then
    echo "$failures include lines break the layering"
    exit 1
fi
echo "includes: core and trace on the standard library only, toolchain on it and POSIX, Qt only in platform/qt/ and app/"
