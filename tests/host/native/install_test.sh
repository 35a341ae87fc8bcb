#!/usr/bin/env bash
# install_test.sh BUILD_DIR MAKE_MAN_PAGE: cmake --install puts fmtune and its manual page, and
# nothing else, under a scratch prefix; the installed program runs; man renders the page without
# a warning and it holds every command's usage and help text, as the binary prints them. A fake
# fmtune whose help holds what roff would otherwise misread shows that the page keeps it too.
# Exits 77 (skipped) when man is not installed.
set -euo pipefail
build=$1
make_man_page=$2
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

if ! command -v man >/dev/null; then
    echo "man is not installed" >&2
    exit 77
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Runs of spaces and line ends as one space, so that filled text compares with the help's lines.
squeeze() {
    tr -s ' \n' '  ' | sed -e 's/^ //' -e 's/ $//'
}

# What man shows of the page, squeezed.
rendered() {
    local err="$scratch/man-warnings"
    LC_ALL=C.UTF-8 MANWIDTH=80 MANPAGER=cat man --warnings -l "$1" 2>"$err" | squeeze
    if [ -s "$err" ]; then
        fail "man warns about $1: $(cat "$err")"
    fi
}

# The page of FMTUNE holds each command's usage lines and help text, and the overview's.
check_page_holds_the_help() {
    local fmtune=$1 page=$2 text name summary help
    text=$(rendered "$page")
    local overview
    overview=$("$fmtune" --help)
    while read -r name summary; do
        help=$("$fmtune" "$name" --help)
        local usage body
        usage=$(printf '%s\n' "$help" | sed -e '/^$/q' -e 's/^usage: //' | squeeze)
        body=$(printf '%s\n' "$help" | sed -e '1,/^$/d' | squeeze)
        [[ $text == *"$usage"* ]] || fail "$page lacks the usage of $name: $usage"
        [[ $text == *"$summary"* ]] || fail "$page lacks the summary of $name: $summary"
        [[ $text == *"$body"* ]] || fail "$page lacks the help text of $name"
    done < <(printf '%s\n' "$overview" | sed -n '/^commands:$/,/^$/s/^  \([a-z]\+\) \+/\1 /p')
    local usage description
    usage=$(printf '%s\n' "$overview" | sed -n '1s/^usage: //p')
    description=$(printf '%s\n' "$overview" | sed -e '1,/^$/d' -e '/^commands:$/,/^$/d' | squeeze)
    [[ $text == *"$usage"* ]] || fail "$page lacks fmtune's own usage: $usage"
    [[ $text == *"$description"* ]] || fail "$page lacks fmtune's description: $description"
}

prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
installed=$(cd "$prefix" && find . -type f | sort)
expected=$'./bin/fmtune\n./share/man/man1/fmtune.1'
[ "$installed" = "$expected" ] || fail "installed files: $installed"

if [ -x "$prefix/bin/fmtune" ]; then
    [ "$("$prefix/bin/fmtune" --help)" = "$("$build/fmtune" --help)" ] ||
        fail "the installed fmtune does not answer --help as the built one does"
    (cd "$scratch" && "$prefix/bin/fmtune" image -o built-in.bin && "$prefix/bin/fmtune" check \
        built-in.bin >/dev/null) || fail "the installed fmtune cannot write and check an image"
    check_page_holds_the_help "$prefix/bin/fmtune" "$prefix/share/man/man1/fmtune.1"
fi

# Lines roff would take for requests, escapes it would act on and characters it would turn into
# others: the page shows them as the help does.
fake=$scratch/fake-fmtune
cat >"$fake" <<'FAKE'
#!/usr/bin/env bash
case "$1" in
--help)
    printf '%s\n' 'usage: fmtune [COMMAND [ARGS...]]' '' '.TH is not a request here' '' \
        'commands:' '  odd      print what roff would misread' '  even     nothing odd' '' \
        "'fmtune COMMAND --help' describes one command." ;;
odd)
    printf '%s\n' 'usage: fmtune odd [-x] [--long-one] FILE' '       [--more]' \
        '       fmtune odd --other' '' '.SH not a section' "'br not a break" \
        'a back\slash, \fBno bold\fR, `ticks`, ^carets^ and ~tildes~, -1 and --two' \
        '  .indented dot' '   \e kept' 'after the list' '' '.' ;;
even)
    printf '%s\n' 'usage: fmtune even' '' 'Plain.' ;;
esac
FAKE
chmod +x "$fake"
"$make_man_page" "$fake" "$scratch/fake.1"
check_page_holds_the_help "$fake" "$scratch/fake.1"

[ "$failures" -eq 0 ]
