#!/usr/bin/env bash
# Whole-process times of the built setup against what an administrator does by hand with the
# system's tools, measured in one run on this machine (median of RUNS, the two routes
# alternated), and their ratios:
#   - an unattended installation (server unpacked, configured, started, secured; program,
#     links, "Teil 2") under a private root, against mariadb-install-db + mariadbd + ALTER USER;
#   - the removal with data (absolute);
#   - start to the first wizard page under Xvfb (absolute);
#   - the extraction of the server archive against tar -xzf (bench/extract_bench).
#
#   bash bench/setup_times.sh [BUILD-DIR] [RUNS]        (as root; builds nothing itself)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
runs=${2:-5}
setup="$build/bin/tavosetup"
[[ -x $setup ]] || { echo "no built setup at $setup" >&2; exit 2; }

work=$(mktemp -d /var/tmp/tavo-bench.XXXXXX)
[[ -d $work && $work == /var/tmp/tavo-bench.* ]] || exit 1
chmod 755 "$work"  # the server's account must enter it
xvfb_pid=
cleanup() {
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
    rm -rf -- "$work"
}
trap cleanup EXIT

now() { date +%s.%N; }
calc() { awk "BEGIN { print $* }"; }
free_port() {
    python3 -c 'import socket
s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

password=$(openssl rand -hex 12)
(umask 077 && printf '[Setup]\nSoftware=1\nMySQL=1\nPasswort=%s\nOptionen=0,2\nTeil2=1\n' \
    "$password" >"$work/answers.ini")
(umask 077 && printf '[Setup]\nSoftware=1\nMySQL=1\nDaten=1\n' >"$work/removal.ini")

# One installation and its removal under a fresh private root; prints both times.
setup_round() {
    local root=$work/root-$1 port
    mkdir -m 755 "$root"
    port=$(free_port)
    local t0 t1 t2
    t0=$(now)
    TAVO_ROOT=$root TAVO_SERVER_PORT=$port "$setup" /silent "/answers:$work/answers.ini" \
        >/dev/null 2>&1 || echo "installation status $?" >&2
    t1=$(now)
    TAVO_ROOT=$root "$root/opt/Tavo/tavosetup" /uninstall /silent "/answers:$work/removal.ini" \
        >/dev/null 2>&1 || echo "removal status $?" >&2
    t2=$(now)
    echo "$(calc "$t1 - $t0") $(calc "$t2 - $t1")"
    rm -rf -- "$root"
}

# The same server set-up by hand: system tables, start, password; the server is stopped
# afterwards outside the time.
manual_round() {
    local dir=$work/manual-$1 port pid t0 t1
    mkdir -m 755 "$dir" && mkdir "$dir/data" && chown nobody "$dir/data" "$dir"
    port=$(free_port)
    t0=$(now)
    mariadb-install-db --no-defaults --datadir="$dir/data" --user=nobody \
        --auth-root-authentication-method=normal --skip-test-db >/dev/null 2>&1
    /usr/sbin/mariadbd --no-defaults --datadir="$dir/data" --socket="$dir/sock" --port="$port" \
        --bind-address=127.0.0.1 --user=nobody --pid-file="$dir/pid" >/dev/null 2>&1 &
    pid=$!
    until mariadb -S "$dir/sock" -u root -e 'SELECT 1' >/dev/null 2>&1; do sleep 0.01; done
    mariadb -S "$dir/sock" -u root -e "ALTER USER root@localhost IDENTIFIED BY '$password'"
    t1=$(now)
    kill "$pid" && wait "$pid" 2>/dev/null || true
    calc "$t1 - $t0"
    rm -rf -- "$dir"
}

# Start to the first wizard page: the setup's window mapped on a virtual display. A start
# that ends before it shows a window (the display refused a connection while xdotool kept
# asking) is tried again.
wizard_round() {
    local root t0 t1 pid attempt
    for attempt in 1 2 3; do
        root=$work/wizard-$1-$attempt
        mkdir -m 755 "$root"
        t0=$(now)
        TAVO_ROOT=$root DISPLAY=$display "$setup" >/dev/null 2>&1 &
        pid=$!
        until DISPLAY=$display xdotool search --onlyvisible --pid "$pid" >/dev/null 2>&1; do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.005
        done
        t1=$(now)
        if kill -TERM "$pid" 2>/dev/null; then
            wait "$pid" 2>/dev/null || true
            calc "$t1 - $t0"
            rm -rf -- "$root"
            return
        fi
        wait "$pid" 2>/dev/null || true
        echo "wizard start $1 ended without a window, again" >&2
        rm -rf -- "$root"
    done
    return 1
}

display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
sleep 1

: >"$work/install" >"$work/remove" >"$work/manual" >"$work/wizard"
for ((k = 1; k <= runs; k++)); do
    read -r install remove < <(setup_round "$k")
    echo "$install" >>"$work/install"
    echo "$remove" >>"$work/remove"
    manual_round "$k" >>"$work/manual"
    wizard_round "$k" >>"$work/wizard"
done

install=$(median <"$work/install")
remove=$(median <"$work/remove")
manual=$(median <"$work/manual")
wizard=$(median <"$work/wizard")
printf 'medians of %d runs (s)\n' "$runs"
printf '  unattended installation      %7.3f\n' "$install"
printf '  manual server set-up         %7.3f\n' "$manual"
printf '  ratio                        %7.2f   (goal: at most 1.5)\n' "$(calc "$install / $manual")"
printf '  removal with data            %7.3f   (goal: at most 3 s)\n' "$remove"
printf '  start to first wizard page   %7.3f   (goal: at most 0.3 s)\n' "$wizard"
echo
"$build/bench/extract_bench"
