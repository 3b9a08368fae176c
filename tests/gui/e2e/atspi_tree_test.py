#!/usr/bin/python3
"""The built setup as a screen reader sees it.

Run inside a session bus of its own (dbus-run-session): the bus starts the accessibility bus,
the setup runs on a private Xvfb display under a private root with Qt's accessibility on, and
its tree is read through AT-SPI page by page. Fails with the list of findings.

usage: atspi_tree_test.py SETUP_FILE
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

warnings.simplefilter("ignore", DeprecationWarning)  # the interface getters of Atspi 2.46
findings = []


def check(condition, what):
    if not condition:
        findings.append(what)
    return condition


def start_xvfb():
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "800x600x24", "-nolisten", "tcp", "-noreset"],
        pass_fds=[write_fd], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_fd, 1)
        if not chunk:
            break
        number += chunk
    os.close(read_fd)
    return xvfb, ":" + number.decode().strip()


def showing(node):
    return node.get_state_set().contains(Atspi.StateType.SHOWING)


def walk(node):
    """Every shown node below node, with node itself."""
    if node is None:
        return
    yield node
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None and showing(child):
            yield from walk(child)


def wait_for(find, seconds=20):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = find()
        if found:
            return found
        time.sleep(0.2)
    return None


def application(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def by_role(root, role):
    return [n for n in walk(root) if n.get_role_name() == role]


def named(root, role, name):
    return next((n for n in by_role(root, role) if n.get_name() == name), None)


def actions(node):
    action = node.get_action_iface()
    return [action.get_action_name(i) for i in range(action.get_n_actions())] if action else []


def press(node):
    """Presses node once it can be pressed (a button is enabled by the page's refresh)."""
    if node is None:
        findings.append("a button to press is missing")
        return
    wait_for(lambda: actions(node), 5)
    action = node.get_action_iface()
    names = actions(node)
    for i, name in enumerate(names):
        if name.lower() in ("press", "click", "toggle"):
            action.do_action(i)
            return
    findings.append(f"{node.get_role_name()} {node.get_name()!r} cannot be pressed: {names}")


def status(frame):
    bars = by_role(frame, "status bar")
    return bars[0].get_name() if bars else None


def check_buttons(frame, page):
    for button in by_role(frame, "push button"):
        check(button.get_name().strip(), f"{page}: a button without a name")


def check_inner_frames(window, page):
    """A frame is a window: a panel inside one must not read as a frame of its own."""
    inner = [n for n in walk(window) if n.get_role_name() == "frame" and n != window]
    check(not inner, f"{page}: {len(inner)} frames inside the window")


def main(setup_file):
    xvfb, display = start_xvfb()
    root = tempfile.mkdtemp(prefix="tavo-atspi-")
    setup = None
    try:
        folder = os.path.join(root, "opt", "setup")
        os.makedirs(folder)
        os.makedirs(os.path.join(root, "tmp"))
        program = os.path.join(folder, "tavosetup")
        shutil.copy2(setup_file, program)
        # No answer file: the close question shows as a window and is read and answered here.
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", TAVO_ROOT=root,
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
        env.pop("TAVO_ANSWERS", None)
        setup = subprocess.Popen([program], cwd=folder, env=env)

        app = wait_for(lambda: application(setup.pid), 40)
        if not check(app is not None, "the setup does not show up on the accessibility bus"):
            return
        frame = wait_for(lambda: named(app, "frame", "Zelvo Verbindomat - Setup"))
        if not check(frame is not None, "the main window is no frame named by its title: " +
                     str([(n.get_role_name(), n.get_name()) for n in walk(app)][:5])):
            return
        check(wait_for(lambda: status(frame)) is not None, "no status bar")
        check(status(frame).startswith("Bitte Klicken Sie auf"),
              f"welcome: the status bar reads {status(frame)!r}")
        check(any(n.get_role_name() == "label" and n.get_name() == "Zelvo Logo"
                  for n in walk(frame)) or any(n.get_name() == "Zelvo Logo" for n in walk(frame)),
              "welcome: the logo has no text")
        check_buttons(frame, "welcome")
        check_inner_frames(frame, "welcome")
        press(named(frame, "push button", "Weiter"))

        licence = wait_for(lambda: named(frame, "radio button", "Ich akzeptiere den Lizenzvertrag"))
        if not check(licence is not None, "licence: no named choice to accept"):
            return
        check_buttons(frame, "licence")
        check_inner_frames(frame, "licence")
        check(named(frame, "filler", "Lizenzbestimmungen") is not None,
              "licence: the page is not named by its topic")
        press(licence)
        time.sleep(0.5)
        press(named(frame, "push button", "Weiter"))

        password = wait_for(lambda: named(frame, "password text", "Passwort"))
        if not check(password is not None, "database: no password field named Passwort: " + str(
                [(n.get_role_name(), n.get_name()) for n in walk(frame)
                 if "text" in n.get_role_name()])):
            return
        check(password.get_description().startswith("Bitte denken Sie sich ein Passwort"),
              f"database: the password says nothing of its use: {password.get_description()!r}")
        for name in ("Server", "Port", "Benutzer"):
            check(named(frame, "text", name) is not None, f"database: no field named {name}")
        folders = [n for n in by_role(frame, "text")
                   if n.get_name().startswith("Installationspfad des Servers")]
        check(len(folders) == 1, "database: the server folder has no name")
        check(named(frame, "push button", "Pfad auswählen") is not None,
              "database: the folder button is not named by what it does")
        check_buttons(frame, "database")
        check_inner_frames(frame, "database")
        password.get_editable_text_iface().set_text_contents("kurz")
        warning = wait_for(lambda: (status(frame) or "").startswith("Achtung: ") and status(frame))
        check(warning and "Passwort" in warning,
              f"database: the status line does not tell why Weiter is off: {status(frame)!r}")

        press(named(frame, "push button", "Fernwartung"))
        support = wait_for(lambda: next((n for n in by_role(app, "frame")
                                         if n.get_name().endswith(" - Fernwartung")), None))
        if not check(support is not None, "the support window is no frame named by its title"):
            return
        check(named(support, "text", "Zugangskennzahl") is not None,
              "support: the access code field has no name")
        check(all(image.get_name() for image in by_role(support, "image")),
              "support: a picture without text")
        check_buttons(support, "support")
        check_inner_frames(support, "support")
        press(named(support, "push button", "beenden"))
        check(wait_for(lambda: not any(n.get_name().endswith(" - Fernwartung")
                                       for n in by_role(app, "frame"))),
              "support: the window does not close with beenden")

        # The close question: its picture says what kind of message it is.
        press(named(frame, "push button", "Abbruch"))
        question = wait_for(lambda: next(iter(by_role(app, "dialog")), None))
        if not check(question is not None, "the close question is no dialog"):
            return
        pictures = [n.get_name() for n in by_role(question, "image")]
        check(pictures == ["Frage"], f"question: its picture reads {pictures!r}")
        check(any("wirklich abbrechen" in n.get_name() for n in by_role(question, "label")),
              "question: its text is not readable")
        check_buttons(question, "question")
        yes = named(question, "push button", "Ja, bitte")
        if not check(yes is not None, "question: no button Ja, bitte: " +
                     str([n.get_name() for n in by_role(question, "push button")])):
            return
        press(yes)
        try:
            check(setup.wait(20) == 0, "the setup does not end after Ja, bitte to the close question")
        except subprocess.TimeoutExpired:
            check(False, "the setup does not end after Ja, bitte to the close question")
    finally:
        if setup is not None and setup.poll() is None:
            setup.terminate()
            try:
                setup.wait(10)
            except subprocess.TimeoutExpired:
                setup.kill()
        xvfb.terminate()
        xvfb.wait(10)
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main(sys.argv[1])
    for finding in findings:
        print("FINDING:", finding)
    sys.exit(1 if findings else 0)
