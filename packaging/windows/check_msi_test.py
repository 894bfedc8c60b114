#!/usr/bin/env python3
"""check_msi_test.py MSI VERSION EXE README COPYRIGHT: the installer checker passes the built
installer and catches each fault on purpose put into a copy of it."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
MSI = VERSION = EXE = README = COPYRIGHT = None

# Each fault as SQL run on a copy, and the text the checker reports for it.
CASES = [
    ("per-machine", "INSERT INTO `Property` (`Property`, `Value`) VALUES ('ALLUSERS', '1')",
     "ALLUSERS is set"),
    ("another version", "UPDATE `Property` SET `Value` = '9.9.9' WHERE `Property` = 'ProductVersion'",
     "ProductVersion '9.9.9'"),
    ("another folder", "UPDATE `Directory` SET `DefaultDir` = 'Apps' WHERE `Directory` = 'ProgramsFolder'",
     "installs into LocalAppDataFolder/Apps/"),
    ("machine-wide key path",
     "UPDATE `Registry` SET `Root` = 2 WHERE `Component_` = 'Documents'",
     "component Documents is not kept by a value under HKCU"),
    ("no shortcut", "DELETE FROM `Shortcut`", "0 Start menu shortcuts"),
    ("shortcut to another program",
     "UPDATE `Shortcut` SET `Target` = '[INSTALLDIR]other.exe'", "shortcut starts"),
    ("login item left behind", "DELETE FROM `CustomAction` WHERE `Action` = 'RemoveAutostart'",
     "no action deletes the login item"),
    ("login item removed on upgrade",
     "UPDATE `InstallExecuteSequence` SET `Condition` = 'REMOVE=\"ALL\"' "
     "WHERE `Action` = 'RemoveAutostart'",
     "the login item action runs when"),
    ("login item written on install",
     "INSERT INTO `Registry` (`Registry`, `Root`, `Key`, `Name`, `Value`, `Component_`) VALUES "
     "('run', 1, 'Software\\Microsoft\\Windows\\CurrentVersion\\Run', 'TarnwickAgent', 'x', "
     "'Program')",
     "the installer writes"),
]


def run_checker(msi, readme=None):
    return subprocess.run([sys.executable, os.path.join(HERE, "check_msi.py"), msi, VERSION, EXE,
                           readme or README, COPYRIGHT], capture_output=True, text=True)


class CheckMsiTest(unittest.TestCase):
    def test_built_installer_passes(self):
        result = run_checker(MSI)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_each_fault_is_caught(self):
        for name, query, fault in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as tmp:
                msi = os.path.join(tmp, "copy.msi")
                shutil.copy(MSI, msi)
                subprocess.run(["msibuild", msi, "-q", query], check=True)
                result = run_checker(msi)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(fault, result.stdout)
                # Only the check that was broken fails.
                self.assertEqual(result.stdout.count("FAIL"), 1, result.stdout)

    def test_other_readme_is_caught(self):
        result = run_checker(MSI, readme=COPYRIGHT)
        self.assertEqual(result.returncode, 1, result.stdout)
        self.assertIn("README.txt differs", result.stdout)


if __name__ == "__main__":
    if len(sys.argv) != 6:
        print(__doc__.splitlines()[0], file=sys.stderr)
        sys.exit(2)
    MSI, VERSION, EXE, README, COPYRIGHT = sys.argv[1:]
    unittest.main(argv=sys.argv[:1], verbosity=2)
