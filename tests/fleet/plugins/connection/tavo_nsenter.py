# The test hosts' connection: community.docker.nsenter into a container's PID 1, with the
# command's environment made from nothing. The stock plugin hands the controller's whole
# environment (TAVO_ROOT, TAVO_DEBUG ...) to every command on the host, which a real host
# reached over ssh never sees. It also takes the module on standard input (pipelining), so
# that a module's arguments never rest in a file on the host.
from __future__ import annotations

from ansible_collections.community.docker.plugins.connection.nsenter import (
    Connection as NsenterConnection,
)

DOCUMENTATION = """
name: tavo_nsenter
short_description: nsenter into a test container, without the controller's environment
description:
  - community.docker.nsenter with a clean environment on the host and pipelining.
options:
  nsenter_pid:
    description: The container's PID 1 as this machine sees it.
    type: int
    vars:
      - name: ansible_nsenter_pid
"""

CLEAN = ["env", "-i", "PATH=/usr/sbin:/usr/bin:/sbin:/bin", "HOME=/root", "LANG=C.UTF-8"]


class Connection(NsenterConnection):
    transport = "tavo_nsenter"
    has_pipelining = True

    def exec_command(self, cmd, in_data=None, sudoable=True):
        if isinstance(cmd, (str, bytes)):
            prefix = " ".join(CLEAN) + " "
            cmd = (prefix.encode() + cmd) if isinstance(cmd, bytes) else prefix + cmd
        else:
            cmd = CLEAN + list(cmd)
        return super().exec_command(cmd, in_data=in_data, sudoable=sudoable)
