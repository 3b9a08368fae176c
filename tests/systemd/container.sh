# shellcheck shell=bash
# A real systemd as PID 1 of a container, for tests that run as root on a machine that does
# not boot with systemd itself. Sourced by the tests of this folder.
#
# The container's tree is the machine's own /usr (as the lower layer of an overlay, writes go
# to the test's folder) plus a copy of /etc whose enabled services are emptied; it always has a
# network of its own. systemd-nspawn comes from packages fetched with apt-get download and
# unpacked into the build folder (fetch-nspawn), never installed: the machine's systemd stays
# as it is. nspawn runs in a mount namespace of its own with a tmpfs over /run/systemd, so its
# state never reaches the machine.
#
# Everything the test makes lives in CT_DIR, a folder made by ct_make_dir with mktemp -d;
# ct_cleanup (installed as the EXIT trap by ct_make_dir) stops every container on every path
# and deletes that folder only after they have ended.
#
# A test with one container uses it as it is: its tree is CT_DIR/os. A test with several
# names each with ct_select NAME before it makes, boots or enters it: its files then live in
# CT_DIR/NAME/ (the tree in CT_DIR/NAME/os). CT_BOX is the current container's folder.

CT_NSPAWN_DIR=${CT_NSPAWN_DIR:?the folder fetch-nspawn unpacked into}
CT_DIR=""
CT_BOX=""
CT_NSPAWN_PID=""
CT_INIT_PID=""
CT_MACHINE=tavo-test
# The processes of every container but the current one, by name.
declare -A CT_NSPAWN_PIDS=() CT_INIT_PIDS=() CT_BOXES=()

ct_log() { printf '%s\n' "$*" >&2; }

# The private folder of this test, below the given parent (the test's build folder).
ct_make_dir() {
    local parent=$1
    mkdir -p "$parent"
    CT_DIR=$(mktemp -d "$parent/container.XXXXXX")
    CT_BOX=$CT_DIR
    trap ct_cleanup EXIT
    trap 'exit 130' INT TERM
    ct_start_watchdog
}

# A test killed outright (a time-out) runs no trap; a watchdog in a session of its own then
# ends the container and deletes the folder. ct_cleanup ends it on every other way out.
CT_WATCHDOG_PID=""
ct_start_watchdog() {
    setsid bash -c '
        test_pid=$1 dir=$2
        while kill -0 "$test_pid" 2>/dev/null; do sleep 1; done
        [[ -d $dir ]] || exit 0
        for box in "$dir" "$dir"/*/; do
            nspawn=$(cat "$box/nspawn.pid" 2>/dev/null)
            [[ -n $nspawn && $(cat "/proc/$nspawn/comm" 2>/dev/null) == systemd-nspawn ]] &&
                kill -TERM "$nspawn"
        done
        for box in "$dir" "$dir"/*/; do
            nspawn=$(cat "$box/nspawn.pid" 2>/dev/null)
            init=$(cat "$box/init.pid" 2>/dev/null)
            [[ -n $nspawn && $(cat "/proc/$nspawn/comm" 2>/dev/null) == systemd-nspawn ]] ||
                continue
            for ((i = 0; i < 100; ++i)); do kill -0 "$nspawn" 2>/dev/null || break; sleep 0.1; done
            if kill -0 "$nspawn" 2>/dev/null; then
                [[ $(cat "/proc/$init/comm" 2>/dev/null) == systemd ]] && kill -KILL "$init"
                kill -KILL "$nspawn"
                sleep 1
            fi
        done
        # The cgroups of each container (ct_remove_cgroups); rmdir takes empty ones only.
        for box in "$dir" "$dir"/*/; do
            [[ -f $box/cgroups ]] || continue
            while read -r cg; do
                [[ $cg == /sys/fs/cgroup/* && -d $cg ]] &&
                    find "$cg" -depth -type d -exec rmdir {} + 2>/dev/null
            done <"$box/cgroups"
        done
        if [[ $(basename "$dir") == container.?????? ]] && ! grep -qF " $dir/" /proc/self/mountinfo
        then
            rm -rf --one-file-system -- "$dir"
        fi' ct-watchdog "$$" "$CT_DIR" </dev/null >/dev/null 2>&1 &
    CT_WATCHDOG_PID=$!
}

# Makes NAME the current container (its folder CT_DIR/NAME); the one before keeps running.
ct_select() {
    local name=$1
    [[ -n $CT_DIR ]] || { ct_log "ct_select before ct_make_dir"; return 1; }
    if [[ -n $CT_MACHINE ]]; then
        CT_NSPAWN_PIDS[$CT_MACHINE]=$CT_NSPAWN_PID
        CT_INIT_PIDS[$CT_MACHINE]=$CT_INIT_PID
        CT_BOXES[$CT_MACHINE]=$CT_BOX
    fi
    CT_MACHINE=$name
    CT_NSPAWN_PID=${CT_NSPAWN_PIDS[$name]:-}
    CT_INIT_PID=${CT_INIT_PIDS[$name]:-}
    CT_BOX=${CT_BOXES[$name]:-$CT_DIR/$name}
    mkdir -p "$CT_BOX"
}

# The OS tree: the machine's /usr through an overlay, a copy of /etc without enabled services.
ct_make_tree() {
    local os=$CT_BOX/os
    mkdir -p "$os" "$CT_BOX/usr-upper"
    (
        cd "$os" || exit 1
        mkdir -p usr etc var/lib var/log var/cache var/spool var/tmp tmp root home run opt srv mnt \
            media boot
        ln -s usr/bin bin && ln -s usr/lib lib && ln -s usr/lib64 lib64 && ln -s usr/sbin sbin
        ln -s ../run var/run && ln -s ../run/lock var/lock
        chmod 1777 tmp var/tmp && chmod 700 root
        cp -a /etc/. etc/
        # nspawn reads os-release before /usr is mounted: a plain file, not the usual link.
        rm -f etc/os-release && cp /usr/lib/os-release etc/os-release
        # The machine's enabled services (its own database on 3306 among them) stay off.
        rm -f etc/systemd/system/multi-user.target.wants/* etc/systemd/system/timers.target.wants/*
        systemd-id128 new >etc/machine-id
        echo "$CT_MACHINE" >etc/hostname
    )
}

# Boots the tree and waits until systemd reports the system running.
ct_boot() { ct_start && ct_wait_running; }

# nspawn with --keep-unit makes its cgroups "payload" and "supervisor" below the one it was
# started in: containers started from one cgroup (this test's several, or other tests' on the
# machine) would share them, and the systemd of one would manage, and at its end kill, the
# processes of another. Each container starts from a cgroup of its own instead, in every
# hierarchy systemd uses; these are its folders.
ct_cgroup_dirs() {
    local name=$1 own
    own=$(sed -n 's/^0:://p' /proc/self/cgroup)
    if [[ -f /sys/fs/cgroup/cgroup.controllers ]]; then
        echo "/sys/fs/cgroup${own%/}/$name"
        return
    fi
    [[ -d /sys/fs/cgroup/unified ]] && echo "/sys/fs/cgroup/unified${own%/}/$name"
    own=$(sed -n 's/^[0-9]*:name=systemd://p' /proc/self/cgroup)
    [[ -d /sys/fs/cgroup/systemd ]] && echo "/sys/fs/cgroup/systemd${own%/}/$name"
}

# Removes the container's cgroups once it has ended; rmdir takes empty cgroups only.
ct_remove_cgroups() {
    local box=$1 dir
    [[ -f $box/cgroups ]] || return 0
    while read -r dir; do
        [[ $dir == /sys/fs/cgroup/* && $(basename "$dir") == tavo-container.??????-* ]] || continue
        [[ -d $dir ]] && find "$dir" -depth -type d -exec rmdir {} + 2>/dev/null
    done <"$box/cgroups"
}

# Boots the tree in the background; several containers boot side by side this way.
ct_start() {
    local x=$CT_NSPAWN_DIR dir
    : >"$CT_BOX/cgroups"
    while read -r dir; do
        if mkdir -p "$dir" 2>/dev/null; then
            echo "$dir" >>"$CT_BOX/cgroups"
        else
            ct_log "no cgroup $dir can be made; $CT_MACHINE shares the cgroups of its parent"
        fi
    done < <(ct_cgroup_dirs "tavo-$(basename "$CT_DIR")-$CT_MACHINE")
    setsid unshare --mount --propagation private -- bash -c '
        while read -r dir; do echo $$ >"$dir/cgroup.procs" || exit 1; done <"$2/cgroups"
        mount -t tmpfs -o mode=755 tavo-nspawn-run /run/systemd &&
        exec env LD_LIBRARY_PATH="$1/usr/lib/x86_64-linux-gnu/systemd" "$1/usr/bin/systemd-nspawn" \
            -D "$2/os" --overlay="/usr:$2/usr-upper:/usr" --register=no --keep-unit \
            --private-network --boot --machine="$3" --console=pipe' \
        ct-nspawn "$x" "$CT_BOX" "$CT_MACHINE" </dev/null >>"$CT_BOX/nspawn.log" 2>&1 &
    CT_NSPAWN_PID=$!
    echo "$CT_NSPAWN_PID" >"$CT_BOX/nspawn.pid"
    CT_INIT_PID=""
    local i
    for ((i = 0; i < 200; ++i)); do
        CT_INIT_PID=$(pgrep -P "$CT_NSPAWN_PID" -x systemd || true)
        [[ -n $CT_INIT_PID ]] && break
        kill -0 "$CT_NSPAWN_PID" 2>/dev/null || break
        sleep 0.05
    done
    [[ -n $CT_INIT_PID ]] && echo "$CT_INIT_PID" >"$CT_BOX/init.pid"
    if [[ -z $CT_INIT_PID ]]; then
        ct_log "the container $CT_MACHINE did not start:"
        cat "$CT_BOX/nspawn.log" >&2
        return 1
    fi
}

# Waits until the container's systemd reports the system running.
ct_wait_running() {
    local i    # The manager answers once its private socket is up; then it is asked to wait for the end
    # of the start-up.
    local state=""
    for ((i = 0; i < 300; ++i)); do
        state=$(timeout 60 nsenter -t "$CT_INIT_PID" -m -u -i -n -p -C -r -w env -i \
            PATH=/usr/sbin:/usr/bin:/sbin:/bin systemctl is-system-running --wait 2>&1)
        [[ $state == *"Failed to connect to bus"* ]] || break
        sleep 0.05
    done
    if [[ $state != running ]]; then
        ct_log "the system of the container $CT_MACHINE is '$state':"
        ct_in systemctl --failed --no-pager >&2 || true
        return 1
    fi
}

# Runs a command inside the container, in all namespaces of its PID 1.
ct_in() { ct_in_pid "$CT_INIT_PID" "$@"; }

ct_in_pid() {
    local pid=$1
    shift
    nsenter -t "$pid" -m -u -i -n -p -C -r -w env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
        HOME=/root LANG=C.UTF-8 "$@"
}

# Waits up to $2 tenths of a second for the process $1 to end.
ct_wait_gone() {
    local pid=$1 tenths=$2 i
    for ((i = 0; i < tenths; ++i)); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.1
    done
    ! kill -0 "$pid" 2>/dev/null
}

# Asks every container to shut down, so that they do it side by side, and waits for each.
ct_poweroff_all() {
    local name
    ct_select "$CT_MACHINE"
    for name in "${!CT_BOXES[@]}"; do
        [[ -n ${CT_INIT_PIDS[$name]} ]] && kill -0 "${CT_NSPAWN_PIDS[$name]}" 2>/dev/null &&
            ct_in_pid "${CT_INIT_PIDS[$name]}" systemctl poweroff --no-block >/dev/null 2>&1
    done
    for name in "${!CT_BOXES[@]}"; do
        ct_select "$name"
        ct_poweroff
    done
}

# Shuts the container down; nspawn ends once its PID 1 has. Harder means only when it hangs.
ct_poweroff() {
    [[ -n $CT_NSPAWN_PID ]] || return 0
    if kill -0 "$CT_NSPAWN_PID" 2>/dev/null; then
        [[ -n $CT_INIT_PID ]] && ct_in systemctl poweroff --no-block >/dev/null 2>&1
        if ! ct_wait_gone "$CT_NSPAWN_PID" 300; then
            ct_log "the container did not power off; nspawn is asked to end it"
            kill -TERM "$CT_NSPAWN_PID" 2>/dev/null
            if ! ct_wait_gone "$CT_NSPAWN_PID" 100; then
                # The end of a PID namespace's init ends every process in it.
                [[ -n $CT_INIT_PID ]] && kill -KILL "$CT_INIT_PID" 2>/dev/null
                kill -KILL "$CT_NSPAWN_PID" 2>/dev/null
                ct_wait_gone "$CT_NSPAWN_PID" 50
            fi
        fi
    fi
    wait "$CT_NSPAWN_PID" 2>/dev/null
    ct_remove_cgroups "$CT_BOX"
    CT_NSPAWN_PID=""
    CT_INIT_PID=""
}

ct_cleanup() {
    local status=$?
    trap - EXIT
    if [[ -n $CT_WATCHDOG_PID ]]; then
        kill "$CT_WATCHDOG_PID" 2>/dev/null
        wait "$CT_WATCHDOG_PID" 2>/dev/null
    fi
    ct_poweroff_all
    # Only the folder this test made, and only when nothing of it is still mounted.
    if [[ -n $CT_DIR && -d $CT_DIR && $(basename "$CT_DIR") == container.?????? ]]; then
        if grep -qF " $CT_DIR/" /proc/self/mountinfo; then
            ct_log "$CT_DIR is still mounted; it is left in place"
        elif [[ -n ${CT_KEEP:-} ]]; then
            ct_log "kept: $CT_DIR"
        else
            rm -rf --one-file-system -- "$CT_DIR"
        fi
    fi
    exit "$status"
}
