# Shell helpers for scripts that drive zelvane-sim (the demo, the process
# tests). Source it; it defines functions only.

# sim_wait_for TENTHS COMMAND...: runs COMMAND every tenth of a second until
# it succeeds; fails after TENTHS tries.
sim_wait_for() {
    local tenths=$1
    shift
    for ((i = 0; i < tenths; i++)); do "$@" && return 0; sleep 0.1; done
    return 1
}

# sim_read_ports OUTPUT_FILE: sets sim_tcp_port, sim_control_port and
# sim_pty_path from the lines zelvane-sim printed before "ready".
sim_read_ports() {
    sim_tcp_port=$(sed -n 's/^tcp 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$1")
    sim_control_port=$(sed -n 's/^control 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$1")
    sim_pty_path=$(sed -n 's/^pty \(.*\)$/\1/p' "$1")
}

# sim_control COMMAND: one control command over the control port; prints
# the simulator's answer.
sim_control() {
    local greeting answer
    exec 3<>"/dev/tcp/127.0.0.1/$sim_control_port"
    read -r greeting <&3
    printf '%s\n' "$1" >&3
    read -r answer <&3
    exec 3>&-
    echo "$answer"
}
