#!/usr/bin/env bash
# The roll-out with Ansible (deploy/ansible, the role zelvo.tavo.setup) to 1, 3 and 5 systemd
# containers on this machine, the containers and the controller of the fleet test
# (tests/systemd/container.sh, tests/fleet/controller.sh). For each size: the first run (the
# setup copied and installed) and the idempotent rerun, as the play's whole time beside the
# setup's own time on each host, so that what the engine adds is visible. Between sizes the
# hosts are emptied again by a removal with the data (not timed).
#
#   bash bench/fleet_times.sh [BUILD-DIR]     (as root, after scripts/install-deps fleet;
#                                              builds nothing itself)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
setup="$build/bin/tavosetup"
[[ -x $setup ]] || { echo "no built setup at $setup" >&2; exit 2; }
[[ $(id -u) == 0 ]] || { echo "the benchmark runs as root" >&2; exit 2; }
command -v ansible-playbook >/dev/null || { echo "run scripts/install-deps fleet" >&2; exit 2; }

CT_NSPAWN_DIR=$build/tests/systemd/nspawn
export CT_NSPAWN_DIR
tests/systemd/fetch-nspawn "$CT_NSPAWN_DIR" >/dev/null
# shellcheck source=../tests/systemd/container.sh
. tests/systemd/container.sh
# shellcheck source=../tests/fleet/controller.sh
. tests/fleet/controller.sh
# container.sh stops on its own errors by return codes, not by set -e.
set +e

readonly hosts=(tavo-1 tavo-2 tavo-3 tavo-4 tavo-5)
ct_make_dir "$build/bench-fleet"
fleet_boot "${hosts[@]}" || { echo "the containers did not boot" >&2; exit 1; }
fleet_controller Bench_2026x "${hosts[@]}" || exit 1

now() { date +%s.%N; }

# Runs the play on the first N hosts with the JSON output: play N NAME [arguments].
play() {
    local n=$1 name=$2 limit
    shift 2
    limit=$(IFS=,; echo "${hosts[*]:0:n}")
    ANSIBLE_STDOUT_CALLBACK=ansible.posix.json fleet_ansible ansible-playbook \
        tests/fleet/roll-out.yml --limit "$limit" -e tavo_all_users=false "$@" \
        >"$CT_DIR/$name.json" 2>"$CT_DIR/$name.err"
}

# The hosts' changed count and the setup's own seconds (mean and max over the hosts).
summary() {
    python3 - "$CT_DIR/$1.json" <<'EOF'
import json, sys
run = json.load(open(sys.argv[1]))
seconds = [r["setup_seconds"] for play in run["plays"] for task in play["tasks"]
           for r in task["hosts"].values() if "setup_seconds" in r]
changed = sum(s["changed"] for s in run["stats"].values())
failed = sum(s["failures"] + s["unreachable"] for s in run["stats"].values())
mean = sum(seconds) / len(seconds) if seconds else float("nan")
print("%d %d %.1f %.1f" % (changed, failed, mean, max(seconds, default=float("nan"))))
EOF
}

timed_play() {  # n name arguments...
    local started
    started=$(now)
    play "$@" || true
    awk -v a="$started" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }'
}

echo "# $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg) at the start"
printf '%-5s  %-9s  %8s  %13s  %12s  %7s  %6s\n' hosts run "play s" "setup s/host" \
    "setup s max" changed failed
declare -A rerun_seconds=()
for n in 1 3 5; do
    for run in first rerun; do
        seconds=$(timed_play "$n" "$run-$n" -e tavo_setup_file="$setup")
        read -r changed failed mean max <<<"$(summary "$run-$n")"
        printf '%-5s  %-9s  %8s  %13s  %12s  %7s  %6s\n' "$n" "$run" "$seconds" "$mean" "$max" \
            "$changed" "$failed"
        [[ $run == rerun ]] && rerun_seconds[$n]=$seconds
    done
    play "$n" "remove-$n" -e tavo_state=absent -e tavo_remove_data=true ||
        echo "# the removal on $n hosts failed (see $CT_DIR/remove-$n.json)"
done
awk -v a="${rerun_seconds[5]}" -v b="${rerun_seconds[1]}" \
    'BEGIN { printf "# idempotent rerun, 5 hosts against 1: %.2fx\n", a / b }'
echo "# load $(cut -d' ' -f1-3 /proc/loadavg) at the end"
