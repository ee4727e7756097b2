#!/usr/bin/env bash
# The udev rule gives the person at the computer access to every device of the maker's USB vendor
# id, matched by that id alone: an instrument that restarts into its update mode may come back as
# another product, and must stay reachable. The check is run on the installed rule, and on rules
# with the faults it must find.
# Usage: udev-rule-test.sh <rules file>
set -uo pipefail

# Prints what is wrong with the rules file (its name's number too); nothing when it is right.
check() {
    local file=$1 name number line rules=0 key op value
    name=$(basename "$file")
    number=${name%%-*}
    # 73-seat-late.rules turns the uaccess tag into access: a rule read after it comes too late.
    if ! [[ $number =~ ^[0-9]+$ ]] || [ "$((10#$number))" -ge 73 ]; then
        echo "$name: not numbered before 73-seat-late.rules"
    fi
    while IFS= read -r line; do
        [[ $line =~ ^[[:space:]]*(#|$) ]] && continue
        rules=$((rules + 1))
        local matches=() assigns=()
        while [[ $line =~ ^[[:space:],]*([A-Za-z_]+(\{[^}]*\})?)[[:space:]]*(==|!=|\+=|-=|:=|=)[[:space:]]*\"([^\"]*)\"(.*)$ ]]; do
            key=${BASH_REMATCH[1]} op=${BASH_REMATCH[3]} value=${BASH_REMATCH[4]} line=${BASH_REMATCH[5]}
            case $op in
            == | !=) matches+=("$key$op$value") ;;
            *) assigns+=("$key$op$value") ;;
            esac
        done
        if [[ -n ${line//[[:space:]]/} ]]; then
            echo "a rule has text that is no key: $line"
        fi
        # The match is exactly the subsystem and the vendor id, as sysfs spells it (lower case).
        if [ "$(printf '%s\n' "${matches[@]}" | sort | tr '\n' ' ')" != "ATTR{idVendor}==1d5a SUBSYSTEM==usb " ]; then
            echo "a rule does not match the usb vendor 1d5a alone: ${matches[*]}"
        fi
        # Access for the seated user only: no mode, group or owner that gives it to others.
        if [ "${assigns[*]}" != "TAG+=uaccess" ]; then
            echo "a rule does other than add the uaccess tag: ${assigns[*]}"
        fi
    done < "$file"
    [ $rules -gt 0 ] || echo "$name has no rule"
}

failed=0
if ! found=$(check "$1") || [ -n "$found" ]; then
    echo "FAILED: $1:"
    echo "$found"
    failed=1
fi

# Rules with a fault, each of which the check must find.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
while IFS='|' read -r name rule; do
    printf '# a rule with a fault\n%s\n' "$rule" > "$scratch/$name"
    if [ -z "$(check "$scratch/$name")" ]; then
        echo "FAILED: the check finds nothing wrong in $name: $rule"
        failed=1
    fi
    rm -f "$scratch/$name"
done <<'EOF_CASES'
70-product.rules|SUBSYSTEM=="usb", ATTR{idVendor}=="1d5a", ATTR{idProduct}=="0024", TAG+="uaccess"
70-upper-case.rules|SUBSYSTEM=="usb", ATTR{idVendor}=="1D5A", TAG+="uaccess"
70-other-vendor.rules|SUBSYSTEM=="usb", ATTR{idVendor}=="1d5b", TAG+="uaccess"
70-any-subsystem.rules|ATTR{idVendor}=="1d5a", TAG+="uaccess"
70-no-uaccess.rules|SUBSYSTEM=="usb", ATTR{idVendor}=="1d5a"
70-everyone.rules|SUBSYSTEM=="usb", ATTR{idVendor}=="1d5a", TAG+="uaccess", MODE="0666"
73-too-late.rules|SUBSYSTEM=="usb", ATTR{idVendor}=="1d5a", TAG+="uaccess"
70-empty.rules|
EOF_CASES

[ $failed -eq 0 ] && echo "The udev rule gives the seated user the maker's devices by vendor id alone."
exit $failed
