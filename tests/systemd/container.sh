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
# ct_cleanup (installed as the EXIT trap by ct_make_dir) stops the container on every path and
# deletes that folder only after the container has ended.

CT_NSPAWN_DIR=${CT_NSPAWN_DIR:?the folder fetch-nspawn unpacked into}
CT_DIR=""
CT_NSPAWN_PID=""
CT_INIT_PID=""
CT_MACHINE=tavo-test

ct_log() { printf '%s\n' "$*" >&2; }

# The private folder of this test, below the given parent (the test's build folder).
ct_make_dir() {
    local parent=$1
    mkdir -p "$parent"
    CT_DIR=$(mktemp -d "$parent/container.XXXXXX")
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
        nspawn=$(cat "$dir/nspawn.pid" 2>/dev/null)
        init=$(cat "$dir/init.pid" 2>/dev/null)
        if [[ -n $nspawn && $(cat "/proc/$nspawn/comm" 2>/dev/null) == systemd-nspawn ]]; then
            kill -TERM "$nspawn"
            for ((i = 0; i < 100; ++i)); do kill -0 "$nspawn" 2>/dev/null || break; sleep 0.1; done
            if kill -0 "$nspawn" 2>/dev/null; then
                [[ $(cat "/proc/$init/comm" 2>/dev/null) == systemd ]] && kill -KILL "$init"
                kill -KILL "$nspawn"
                sleep 1
            fi
        fi
        if [[ $(basename "$dir") == container.?????? ]] && ! grep -qF " $dir/" /proc/self/mountinfo
        then
            rm -rf --one-file-system -- "$dir"
        fi' ct-watchdog "$$" "$CT_DIR" </dev/null >/dev/null 2>&1 &
    CT_WATCHDOG_PID=$!
}

# The OS tree: the machine's /usr through an overlay, a copy of /etc without enabled services.
ct_make_tree() {
    local os=$CT_DIR/os
    mkdir -p "$os" "$CT_DIR/usr-upper"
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

# Boots the tree in the background and waits until systemd reports the system running.
ct_boot() {
    local x=$CT_NSPAWN_DIR
    setsid unshare --mount --propagation private -- bash -c '
        mount -t tmpfs -o mode=755 tavo-nspawn-run /run/systemd &&
        exec env LD_LIBRARY_PATH="$1/usr/lib/x86_64-linux-gnu/systemd" "$1/usr/bin/systemd-nspawn" \
            -D "$2/os" --overlay="/usr:$2/usr-upper:/usr" --register=no --keep-unit \
            --private-network --boot --machine="$3" --console=pipe' \
        ct-nspawn "$x" "$CT_DIR" "$CT_MACHINE" </dev/null >>"$CT_DIR/nspawn.log" 2>&1 &
    CT_NSPAWN_PID=$!
    echo "$CT_NSPAWN_PID" >"$CT_DIR/nspawn.pid"
    CT_INIT_PID=""
    local i
    for ((i = 0; i < 200; ++i)); do
        CT_INIT_PID=$(pgrep -P "$CT_NSPAWN_PID" -x systemd || true)
        [[ -n $CT_INIT_PID ]] && break
        kill -0 "$CT_NSPAWN_PID" 2>/dev/null || break
        sleep 0.05
    done
    [[ -n $CT_INIT_PID ]] && echo "$CT_INIT_PID" >"$CT_DIR/init.pid"
    if [[ -z $CT_INIT_PID ]]; then
        ct_log "the container did not start:"
        cat "$CT_DIR/nspawn.log" >&2
        return 1
    fi
    # The manager answers once its private socket is up; then it is asked to wait for the end
    # of the start-up.
    local state=""
    for ((i = 0; i < 300; ++i)); do
        state=$(timeout 60 nsenter -t "$CT_INIT_PID" -m -u -i -n -p -C -r -w env -i \
            PATH=/usr/sbin:/usr/bin:/sbin:/bin systemctl is-system-running --wait 2>&1)
        [[ $state == *"Failed to connect to bus"* ]] || break
        sleep 0.05
    done
    if [[ $state != running ]]; then
        ct_log "the container's system is '$state':"
        ct_in systemctl --failed --no-pager >&2 || true
        return 1
    fi
}

# Runs a command inside the container, in all namespaces of its PID 1.
ct_in() {
    nsenter -t "$CT_INIT_PID" -m -u -i -n -p -C -r -w env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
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
    ct_poweroff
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
