#!/usr/bin/python3
"""The module's answers and environment, without a host: what reaches the setup's standard
input, what refuses a value before the setup runs, and what the setup's environment holds."""
import importlib.util
import os
import sys
import unittest

MODULE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "deploy", "ansible",
                      "ansible_collections", "zelvo", "tavo", "plugins", "modules",
                      "tavo_setup.py")
found = importlib.util.spec_from_file_location("tavo_setup", MODULE)
tavo_setup = importlib.util.module_from_spec(found)
found.loader.exec_module(tavo_setup)

NONE = {name: None for name in ["software", "program_folder", "local_server", "server_folder",
                                "password", "server_host", "server_port", "server_user", "links",
                                "all_users", "configure_product", "despite_warnings"]}


def params(**given):
    made = dict(NONE, state="present", remove_data=False)
    made.update(given)
    return made


class AnswerText(unittest.TestCase):
    def test_each_state_and_parameter_becomes_its_key(self):
        cases = [
            (params(), "[Setup]\n"),
            (params(software=True, local_server=False, server_host="db", server_port=3307,
                    server_user="admin", password="Geheim_2026x"),
             "[Setup]\nSoftware=1\nMySQL=0\nServer=db\nPort=3307\nBenutzer=admin\n"
             "Passwort=Geheim_2026x\n"),
            (params(links=[0, 2], all_users=False, configure_product=True,
                    despite_warnings=False, program_folder="/opt/T/"),
             "[Setup]\nAlleBenutzer=0\nTeil2=1\nTrotzdem=0\nProgrammverzeichnis=/opt/T/\n"
             "Optionen=0,2\n"),
            (params(links=[]), "[Setup]\nOptionen=\n"),
            (params(state="absent", remove_data=True), "[Setup]\nDaten=1\n"),
            (params(state="absent"), "[Setup]\nDaten=0\n"),
            (params(state="repaired"), "[Setup]\nReparieren=1\n"),
        ]
        for given, expected in cases:
            with self.subTest(given=given):
                self.assertEqual(tavo_setup.answer_text(given), expected)

    def test_a_value_that_breaks_its_line_is_refused_naming_the_key(self):
        for value in ["Geheim\nDaten=1", "Geheim\x00", "Ge\theim", "Geheim\r", "Geheim\x7f"]:
            with self.subTest(value=value):
                self.assertEqual(tavo_setup.refused_value(params(password=value)), "Passwort")
        self.assertEqual(tavo_setup.refused_value(params(program_folder="/opt/\nT/")),
                         "Programmverzeichnis")
        self.assertIsNone(tavo_setup.refused_value(params(password="Geheim_2026x",
                                                          program_folder="/opt/Tävo/")))


class Environment(unittest.TestCase):
    def test_nothing_of_the_callers_environment_reaches_the_setup(self):
        os.environ.update(TAVO_ROOT="/var/tmp/elsewhere", TAVO_DEBUG="1",
                          TAVO_ANSWERS="/tmp/a.ini", LD_PRELOAD="/tmp/x.so")
        made = tavo_setup.own_environment()
        self.assertEqual(sorted(made), ["HOME", "LANG", "LOGNAME", "PATH", "USER"])
        self.assertEqual(made["PATH"], "/usr/sbin:/usr/bin:/sbin:/bin")


if __name__ == "__main__":
    sys.exit(unittest.main())
