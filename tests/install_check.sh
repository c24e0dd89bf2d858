#!/bin/sh
# What a build installs and ships, checked from the outside:
#   install BUILD    the tree that cmake --install makes, as installed below
#   installed ROOT   an installed tree: its program running piped, its pages rendering
#   manual SOURCE    both manual pages, as man renders them, without warnings
set -eu
what=$1
dir=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
    echo "install_check: $*" >&2
    exit 1
}

# The files under a root must be exactly those that are shipped.
expect_tree() {
    (cd "$1" && find . -type f | sort) >"$scratch/files"
    printf '%s\n' ./usr/bin/array-exercise ./usr/share/man/man1/array-exercise.1.gz \
        ./usr/share/man/ru/man1/array-exercise.1.gz >"$scratch/wanted"
    diff "$scratch/wanted" "$scratch/files" || fail "the files under $1 are not the shipped ones"
}

expect_piped_run() {
    output=$(printf '10\n' | LC_ALL=C.UTF-8 "$1"; echo "status=$?")
    case $output in
        "Введите длину массива X:= 10"*"Массив А создан из элементов массива X кратных 7"*status=0) ;;
        *) fail "a piped run of $1 printed: $output" ;;
    esac
}

# A page renders without a warning and has each of the given section headings.
expect_page() {
    page=$1
    shift
    LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" >"$scratch/page" 2>"$scratch/warnings"
    [ ! -s "$scratch/warnings" ] || fail "man warns about $page: $(cat "$scratch/warnings")"
    for heading in "$@"; do
        grep -qx "$heading" "$scratch/page" || fail "$page has no section $heading"
    done
}

# The program and the manual pages installed under a root work.
expect_installed() {
    expect_piped_run "$1/usr/bin/array-exercise"
    expect_page "$1/usr/share/man/man1/array-exercise.1.gz" NAME
    expect_page "$1/usr/share/man/ru/man1/array-exercise.1.gz" ИМЯ
}

case $what in
    install)
        DESTDIR="$scratch/root" cmake --install "$dir" --prefix /usr >/dev/null
        expect_tree "$scratch/root"
        expect_installed "$scratch/root"
        ;;
    installed) expect_installed "$dir" ;;
    manual)
        expect_page "$dir/man/array-exercise.1" NAME SYNOPSIS DESCRIPTION "EXIT STATUS" ENVIRONMENT EXAMPLE
        expect_page "$dir/man/ru/array-exercise.1" ИМЯ ОБЗОР ОПИСАНИЕ "КОД ЗАВЕРШЕНИЯ" ОКРУЖЕНИЕ ПРИМЕР
        ;;
    *) fail "unknown check: $what" ;;
esac
