#!/usr/bin/env bash
# Checks a manual page: groff formats it without a single warning, it describes every option that the
# program's --help lists, and its header names the version that the program's --version prints.
set -euo pipefail
usage="usage: scripts/check_man_page.sh PAGE PROGRAM"
page=${1:?$usage}
program=${2:?$usage}
failed=0

warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
if [[ -n "$warnings" ]]; then
    echo "$warnings"
    failed=1
fi

# The options are the words of the help that begin with a dash and a letter, at the start of a line or
# after a blank or a comma ("-h,--help"). The page writes its dashes as troff's \-.
text=$(sed 's/\\-/-/g' "$page")
help=$("$program" --help)
options=$(grep -oE -- '(^|[ ,])--?[a-z][a-z-]*' <<<"$help" | sed 's/^[ ,]//' | sort -u)
if [[ -z "$options" ]]; then
    echo "$program --help lists no options"
    failed=1
fi
for option in $options; do
    if ! grep -qF -- "$option" <<<"$text"; then
        echo "$page does not describe $option"
        failed=1
    fi
done

# The header reads .TH NAME SECTION DATE "VekTrainer VERSION" ...; --version prints "NAME VERSION".
page_version=$(sed -n 's/^\.TH .*"VekTrainer \([^"]*\)".*/\1/p' "$page")
program_version=$("$program" --version | awk 'NR == 1 {print $NF}')
if [[ -z "$page_version" || "$page_version" != "$program_version" ]]; then
    echo "$page names version '$page_version', $program --version '$program_version'"
    failed=1
fi

if [[ $failed -ne 0 ]]; then
    echo "manual page check failed: $page"
    exit 1
fi
echo "manual page ok: $page ($(wc -w <<<"$options") options)"
