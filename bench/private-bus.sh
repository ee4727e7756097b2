# Sourced by the benchmark scripts that run virtual instruments: a private bus directory (mode
# 0700) in $bus, instruments plugged in with plug_in, fresh_bus to unplug them all and begin on a
# new bus, and on exit every instrument unplugged and the bus removed. A caller's array `pin`, when set, is the prefix of every instrument's command.
# Usage: source bench/private-bus.sh <instrument program>

instrument_program=$1

make_bus() {
    bus=$(mktemp -d /tmp/arc4-bench-bus-XXXXXX)
    chmod 700 "$bus"
    instrument_logs=$(mktemp -d /tmp/arc4-bench-out-XXXXXX)
    instrument_pids=()
}

unplug_all() {
    for pid in ${instrument_pids[@]+"${instrument_pids[@]}"}; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$bus" "$instrument_logs"
}

fresh_bus() {
    unplug_all
    make_bus
}

make_bus
trap unplug_all EXIT

# plug_in NAME [OPTION]...: starts an instrument under that name; its output is $instrument_logs/NAME.
plug_in() {
    local name=$1
    shift
    ${pin[@]+"${pin[@]}"} "$instrument_program" --bus "$bus" --name "$name" "$@" >"$instrument_logs/$name" &
    instrument_pids+=($!)
}

# socket_of NAME: waits until the instrument has said that it is on the bus and prints its socket.
socket_of() {
    for _ in $(seq 100); do
        if grep -q '^ready ' "$instrument_logs/$1"; then
            sed -n 's/^ready //p' "$instrument_logs/$1"
            return
        fi
        sleep 0.05
    done
    echo "The instrument $1 did not come on the bus." >&2
    return 1
}
