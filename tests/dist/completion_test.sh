#!/usr/bin/env bash
# The bash completion of tessel-cli: what it offers for the word being typed.
#   completion_test.sh <generated completion file>
set -u
source "$1"
failures=0
# expect "<words...>" "<offers, space-separated>": the last word is the one completed.
expect() {
    local words=($1) want=$2
    [[ $1 == *" " ]] && words+=("")
    COMP_WORDS=("tessel-cli" "${words[@]}")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _tessel_cli
    local got="${COMPREPLY[*]}"
    if [[ $got != "$want" ]]; then
        echo "tessel-cli $1 -> '$got', expected '$want'"
        failures=$((failures + 1))
    fi
}
expect "lo" "load-rgs load-from"
expect "--vers" "--version"
expect "--baud 1" "19200 115200"
expect "-p cam.so -i 1 get ExposureDur" "ExposureDuration"  # option values are no command
expect "--port=x save-to f" "factory"
expect "set ExposureDuration 5000 HorizontalBin" "HorizontalBinning"
expect "set ExposureDuration Horizontal" ""                 # a value, not a name
expect "upload l" "lut1 lut2"
expect "read-map h" "hot"
expect "boot-from user1 " ""                                 # one operand only
expect "info " ""
exit $((failures > 0))
