#!/usr/bin/python3
# -*- coding: utf-8 -*-
# Runs the setup of Zelvo Verbindomat on the managed host, unattended.

from __future__ import annotations

DOCUMENTATION = r"""
module: tavo_setup
short_description: Install, update, repair or remove Zelvo Verbindomat and its database server
description:
  - Runs C(tavosetup /silent) on the host with the answers given as parameters. The answers,
    the password among them, reach the setup on its standard input (C(/answers:-)); they are
    never written to a file, put on a command line or into the environment.
  - The setup runs with an environment of its own (a fixed PATH, C(LANG=C.UTF-8), the
    account's HOME), so that nothing of the caller's environment steers it.
  - The exit status of the setup decides the outcome. 0 is changed, 4 (nothing to do) is ok,
    3 is changed with a warning that names the open or failed steps, 1 and 2 fail with the
    setup's own German reason.
  - Check mode runs the setup with C(/check), which writes nothing.
  - Returns the setup's C(/status) object as the fact C(tavo_status).
options:
  state:
    description:
      - C(present) installs, or updates an older installation; the same version is left as
        it is. C(repaired) runs the installation again over the same version (C(Reparieren=1)).
        C(absent) removes what is installed.
    choices: [present, absent, repaired]
    default: present
    type: str
  setup:
    description:
      - The setup file on the host. Needed for C(present) and C(repaired). For C(absent) the
        installed copy of the setup is taken when there is one, else this file.
      - The role C(zelvo.tavo.setup) brings a setup from the controller.
    type: path
  software:
    description: Install (or remove) the program (C(Software)).
    type: bool
    default: true
  program_folder:
    description: The program's folder (C(Programmverzeichnis)), absolute.
    type: str
  local_server:
    description: Install (or remove) the local database server (C(MySQL)); false uses an
      existing server given by I(server_host), I(server_port) and I(server_user).
    type: bool
    default: true
  server_folder:
    description: The database server's folder (C(MySQLVerzeichnis)), absolute.
    type: str
  password:
    description: The database server's administrator password (C(Passwort)); keep it in a vault.
    type: str
  server_host:
    description: The existing server (C(Server)), only with I(local_server=false).
    type: str
  server_port:
    description: Its port (C(Port)).
    type: int
  server_user:
    description: Its administrator account (C(Benutzer)).
    type: str
  links:
    description: The links to make (C(Optionen)); 0 start menu, 1 desktop, 2 autostart.
    type: list
    elements: int
  all_users:
    description: Links for all users (C(AlleBenutzer)).
    type: bool
  configure_product:
    description: Run the product's own configuration afterwards (C(Teil2)).
    type: bool
  despite_warnings:
    description: Go on past the entry checks' warnings (C(Trotzdem)).
    type: bool
  remove_data:
    description: With I(state=absent), remove the databases too (C(Daten)).
    type: bool
    default: false
  timeout:
    description: Seconds the setup may take before it is ended and the task fails.
    type: int
    default: 1800
"""

EXAMPLES = r"""
- name: Zelvo Verbindomat with its own database server
  zelvo.tavo.tavo_setup:
    setup: /var/cache/tavo/tavosetup
    password: "{{ tavo_password }}"
    links: [0, 2]
"""

RETURN = r"""
exit_status:
  description: The setup's exit status.
  returned: when the setup ran
  type: int
setup_seconds:
  description: How long the setup ran, in seconds.
  returned: when the setup ran
  type: float
steps:
  description: Every step line of the run, as C(state) ("ok", "offen", "Fehler" or "") and C(text).
  returned: when the setup wrote its result
  type: list
messages:
  description: Every notice of the run, with its stable C(id), its C(wording) and C(text).
  returned: when the setup wrote its result
  type: list
log:
  description: The path of the setup's log on the host.
  returned: when the setup wrote its result
  type: str
ansible_facts:
  description: C(tavo_status), the setup's C(/status) object after the run.
  returned: always
  type: dict
"""

import json
import os
import pwd
import shutil
import subprocess
import tempfile
import time

from ansible.module_utils.basic import AnsibleModule

# Parameters and the answer file's keys, in the file's order.
FLAG_KEYS = [
    ("software", "Software"),
    ("local_server", "MySQL"),
    ("all_users", "AlleBenutzer"),
    ("configure_product", "Teil2"),
    ("despite_warnings", "Trotzdem"),
]
TEXT_KEYS = [
    ("program_folder", "Programmverzeichnis"),
    ("server_folder", "MySQLVerzeichnis"),
    ("server_host", "Server"),
    ("server_port", "Port"),
    ("server_user", "Benutzer"),
    ("password", "Passwort"),
]

# Where the installed copy lies when the folders were left as they are.
DEFAULT_COPIES = ["/opt/Tavo/tavosetup", "/opt/Tavo/MYSQL/tavosetup"]

# The setup's exit statuses.
EXIT_DONE = 0
EXIT_FAILED = 1
EXIT_REFUSED = 2
EXIT_MINOR_FAULTS = 3
EXIT_NOTHING_TO_DO = 4


def refused_value(params):
    """The key of the first value that would break out of its line of the answer file (a line
    break would add a key of its own, say "Daten=1"); None when all are whole."""
    for name, key in TEXT_KEYS:
        value = params[name]
        if isinstance(value, str) and any(ord(c) < 0x20 or ord(c) == 0x7F for c in value):
            return key
    return None


def answer_text(params):
    """The answer file, as it goes to the setup's standard input."""
    lines = ["[Setup]"]
    for name, key in FLAG_KEYS:
        if params[name] is not None:
            lines.append("%s=%d" % (key, 1 if params[name] else 0))
    for name, key in TEXT_KEYS:
        if params[name] is not None:
            lines.append("%s=%s" % (key, params[name]))
    if params["links"] is not None:
        lines.append("Optionen=" + ",".join(str(link) for link in params["links"]))
    if params["state"] == "absent":
        lines.append("Daten=%d" % (1 if params["remove_data"] else 0))
    if params["state"] == "repaired":
        lines.append("Reparieren=1")
    return "\n".join(lines) + "\n"


def own_environment():
    """The setup's environment, made from nothing: no TAVO_ROOT, TAVO_DEBUG or any other
    variable of whoever started the module reaches it."""
    account = pwd.getpwuid(os.getuid())
    return {
        "PATH": "/usr/sbin:/usr/bin:/sbin:/bin",
        "LANG": "C.UTF-8",
        "HOME": account.pw_dir,
        "USER": account.pw_name,
        "LOGNAME": account.pw_name,
    }


def run(module, argv, stdin_text=None):
    try:
        done = subprocess.run(
            argv,
            input=(stdin_text or "").encode("utf-8"),
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            env=own_environment(),
            cwd="/",
            timeout=module.params["timeout"],
            check=False,
        )
    except subprocess.TimeoutExpired:
        module.fail_json(msg="%s did not end within %d s" % (argv[0], module.params["timeout"]))
    except OSError as error:
        module.fail_json(msg="%s: %s" % (argv[0], error.strerror))
    return done.returncode, done.stdout.decode("utf-8", "replace"), done.stderr.decode(
        "utf-8", "replace")


def read_status(module, setup):
    status, out, err = run(module, [setup, "/status"])
    if status != 0:
        module.fail_json(msg="%s /status ended with %d: %s" % (setup, status, err.strip()))
    try:
        return json.loads(out)
    except ValueError:
        module.fail_json(msg="%s /status printed no JSON object" % setup)


def installed_copy(status):
    """The setup copy an installation keeps for its removal: the program's, else the server's."""
    for part in ("product", "server"):
        folder = (status.get(part) or {}).get("folder")
        if folder:
            copy = os.path.join(folder, "tavosetup")
            if os.path.isfile(copy) and os.access(copy, os.X_OK):
                return copy
    return None


def usable_setup(path):
    return bool(path) and os.path.isfile(path) and os.access(path, os.X_OK)


def setup_to_run(module):
    """The setup file for this state; None when there is nothing to remove and nothing to
    remove it with."""
    given = module.params["setup"]
    if module.params["state"] != "absent":
        if not usable_setup(given):
            module.fail_json(msg="Die Setup-Datei %s fehlt oder ist nicht ausführbar." % given)
        return given
    probe = next((path for path in [given] + DEFAULT_COPIES if usable_setup(path)), None)
    if probe is None:
        return None
    return installed_copy(read_status(module, probe)) or probe


def run_setup(module, setup):
    """Runs the setup with its result file in a folder of this run alone."""
    argv = [setup]
    if module.params["state"] == "absent":
        argv.append("/uninstall")
    argv.append("/silent")
    if module.check_mode:
        argv.append("/check")
    folder = tempfile.mkdtemp(prefix="tavo-setup-")
    try:
        result_file = os.path.join(folder, "result.json")
        argv += ["/answers:-", "/result:" + result_file]
        started = time.monotonic()
        status, out, err = run(module, argv, answer_text(module.params))
        seconds = round(time.monotonic() - started, 2)
        result = None
        if os.path.exists(result_file):
            with open(result_file, encoding="utf-8") as stream:
                result = json.load(stream)
        return status, out, err, result, seconds
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def steps_not_ok(result):
    return ["%s: %s" % (step["state"], step["text"])
            for step in result.get("steps", []) if step.get("state") in ("offen", "Fehler")]


def failure_reason(out, err, result):
    """The setup's own German reason: its last notice, else its last failed step, else what
    it wrote to standard error."""
    if result:
        messages = result.get("messages") or []
        if messages:
            return messages[-1]["text"]
        failed = [step["text"] for step in result.get("steps", []) if step.get("state") == "Fehler"]
        if failed:
            return failed[-1]
    lines = [line for line in (err.strip() or out.strip()).splitlines() if line.strip()]
    return lines[-1] if lines else "ohne Begründung"


def main():
    module = AnsibleModule(
        argument_spec=dict(
            state=dict(type="str", default="present", choices=["present", "absent", "repaired"]),
            setup=dict(type="path"),
            software=dict(type="bool", default=True),
            program_folder=dict(type="str"),
            local_server=dict(type="bool", default=True),
            server_folder=dict(type="str"),
            password=dict(type="str", no_log=True),
            server_host=dict(type="str"),
            server_port=dict(type="int"),
            server_user=dict(type="str"),
            links=dict(type="list", elements="int"),
            all_users=dict(type="bool"),
            configure_product=dict(type="bool"),
            despite_warnings=dict(type="bool"),
            remove_data=dict(type="bool", default=False),
            timeout=dict(type="int", default=1800),
        ),
        required_if=[("state", "present", ["setup"]), ("state", "repaired", ["setup"])],
        supports_check_mode=True,
    )
    refused = refused_value(module.params)
    if refused:
        module.fail_json(msg="Der Wert für %s enthält ein Steuerzeichen (Zeilenumbruch, NUL oder "
                         "ähnliches)" % refused)
    setup = setup_to_run(module)
    if setup is None:
        module.exit_json(changed=False, msg="nothing to remove", ansible_facts={"tavo_status": None})

    status, out, err, result, seconds = run_setup(module, setup)
    # A removal takes its own copy with it; the given file still answers then.
    reader = next((path for path in (setup, module.params["setup"]) if usable_setup(path)), None)
    facts = {"tavo_status": read_status(module, reader) if reader else None}
    outcome = dict(exit_status=status, setup_seconds=seconds, ansible_facts=facts, stdout=out,
                   stderr=err)
    if result:
        outcome.update(steps=result.get("steps"), messages=result.get("messages"),
                       log=result.get("log"))

    if status in (EXIT_FAILED, EXIT_REFUSED):
        module.fail_json(msg=failure_reason(out, err, result), changed=bool(
            result and result.get("changed")), **outcome)
    if status == EXIT_NOTHING_TO_DO:
        module.exit_json(changed=False, **outcome)
    if status == EXIT_MINOR_FAULTS:
        module.warn("Die Einrichtung endete mit kleineren Fehlern (Status 3): "
                    + "; ".join(steps_not_ok(result or {})))
        module.exit_json(changed=True, **outcome)
    if status == EXIT_DONE:
        module.exit_json(changed=True, **outcome)
    module.fail_json(msg="%s ended with the unknown status %d" % (setup, status), **outcome)


if __name__ == "__main__":
    main()
