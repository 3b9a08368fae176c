# shellcheck shell=bash
# The Ansible controller for containers of ../systemd/container.sh: Ansible's own files in
# the test's folder CT_DIR, the collection from the repository, the test's connection (nsenter
# into each container's PID 1), the password in a vault. Sourced by the fleet test and the
# fleet benchmark after container.sh.

FLEET_HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
FLEET_REPO=$(cd "$FLEET_HERE/../.." && pwd)

fleet_config() {
    local w=$CT_DIR
    printf '%s\n' "[defaults]" "inventory = $w/hosts" "forks = 5" "gathering = explicit" \
        "interpreter_python = /usr/bin/python3" \
        "connection_plugins = $FLEET_HERE/plugins/connection" \
        "fact_caching = jsonfile" "fact_caching_connection = $w/facts" \
        "retry_files_enabled = False" "vault_password_file = $w/vault-pass" \
        "[connection]" "pipelining = True"
}

# fleet_controller PASSWORD HOST ...: the configuration, the vault and the inventory of the
# running containers.
fleet_controller() {
    local password=$1 w=$CT_DIR host
    shift
    [[ -n $w && -d $w ]] || return 1
    mkdir -p "$w/ansible-home" "$w/facts" "$w/group_vars/fleet" "$w/stderr"
    fleet_config >"$w/ansible.cfg"
    (umask 077 && openssl rand -hex 16 >"$w/vault-pass")
    (umask 077 && printf -- '---\ntavo_password: %s\n' "$password" >"$w/group_vars/fleet/vault.yml")
    fleet_ansible ansible-vault encrypt "$w/group_vars/fleet/vault.yml" >/dev/null || return 1
    {
        echo "[fleet]"
        for host in "$@"; do
            ct_select "$host"
            echo "$host ansible_nsenter_pid=$CT_INIT_PID"
        done
        echo "[fleet:vars]"
        echo "ansible_connection=tavo_nsenter"
    } >"$w/hosts"
}

# Runs an Ansible command with the controller's configuration, and with TAVO_ROOT and
# TAVO_DEBUG set as a careless shell would have them: they must reach no host.
fleet_ansible() {
    env ANSIBLE_CONFIG="$CT_DIR/ansible.cfg" ANSIBLE_HOME="$CT_DIR/ansible-home" \
        ANSIBLE_COLLECTIONS_PATH="$FLEET_REPO/deploy/ansible" ANSIBLE_NOCOLOR=1 \
        TAVO_ROOT=/var/tmp/tavo-foreign-root TAVO_DEBUG=1 "$@"
}

# Boots the containers side by side: fleet_boot HOST ...
fleet_boot() {
    local host
    for host in "$@"; do
        ct_select "$host"
        ct_make_tree
        ct_start || return 1
    done
    for host in "$@"; do
        ct_select "$host"
        ct_wait_running || return 1
    done
}
