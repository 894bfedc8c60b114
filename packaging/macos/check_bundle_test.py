#!/usr/bin/env python3
"""check_bundle_test.py APP VERSION: the bundle checker passes the built app and catches each
fault on purpose put into a copy of it."""
import os
import plistlib
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import check_bundle as cb  # noqa: E402

APP = VERSION = None


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def executable(app):
    return os.path.join(app, "Contents", "MacOS", cb.EXECUTABLE)


def slices(data):
    """(arch, offset, size) of each slice of a universal binary."""
    (count,) = struct.unpack_from(">I", data, 4)
    result = []
    for i in range(count):
        cputype, _, offset, size, _ = struct.unpack_from(">iiIII", data, 8 + 20 * i)
        result.append((cb.CPU_TYPES[cputype], offset, size))
    return result


def command_offset(data, arch, wanted):
    """Offset of the first load command `wanted` in the slice of `arch`."""
    _, offset, _ = next(s for s in slices(data) if s[0] == arch)
    (ncmds,) = struct.unpack_from("<I", data, offset + 16)
    pos = offset + 32
    for _ in range(ncmds):
        cmd, cmdsize = struct.unpack_from("<II", data, pos)
        if cmd == wanted:
            return pos
        pos += cmdsize
    raise AssertionError(f"no load command {wanted:#x} in {arch}")


def edit_executable(app, change):
    path = executable(app)
    data = bytearray(read(path))
    change(data)
    write(path, data)


def keep_one_architecture(data):
    struct.pack_into(">I", data, 4, 1)


def require_macos_12(data):
    pos = command_offset(data, "x86_64", cb.LC_BUILD_VERSION)
    struct.pack_into("<I", data, pos + 12, 12 << 16)


def move_a_library(data):
    pos = command_offset(data, "arm64", 0xC)  # LC_LOAD_DYLIB
    (name_offset,) = struct.unpack_from("<I", data, pos + 8)
    assert data[pos + name_offset:pos + name_offset + 9] == b"/usr/lib/"
    data[pos + name_offset:pos + name_offset + 9] = b"/opt/lib/"


def drop_signature(data):
    pos = command_offset(data, "arm64", cb.LC_CODE_SIGNATURE)
    struct.pack_into("<I", data, pos, 0x31)  # a linker hint of the same shape


def drop_plist_key(app):
    path = os.path.join(app, "Contents", "Info.plist")
    plist = plistlib.loads(read(path))
    del plist["LSUIElement"]
    write(path, plistlib.dumps(plist))


def shrink_icon(app):
    """ic07 (128 px) gets the 64-pixel image of icp6."""
    path = os.path.join(app, "Contents", "Resources", "AppIcon.icns")
    data = read(path)
    entries, pos = [], 8
    while pos < len(data):
        kind, length = data[pos:pos + 4], struct.unpack_from(">I", data, pos + 4)[0]
        entries.append([kind, data[pos + 8:pos + length]])
        pos += length
    small = next(body for kind, body in entries if kind == b"icp6")
    for entry in entries:
        if entry[0] == b"ic07":
            entry[1] = small
    body = b"".join(k + struct.pack(">I", len(b) + 8) + b for k, b in entries)
    write(path, b"icns" + struct.pack(">I", len(body) + 8) + body)


def remove_readme(app):
    os.remove(os.path.join(app, "Contents", "Resources", "README.md"))


CASES = [
    ("one architecture", lambda app: edit_executable(app, keep_one_architecture),
     "not exactly arm64 and x86_64"),
    ("minimum macOS 12", lambda app: edit_executable(app, require_macos_12),
     "x86_64: minimum macOS is 12.0"),
    ("library outside /usr/lib", lambda app: edit_executable(app, move_a_library),
     "arm64: links libraries a Mac does not have: /opt/lib/"),
    ("no signature", lambda app: edit_executable(app, drop_signature),
     "arm64: no code signature"),
    ("plist key missing", drop_plist_key, "Info.plist lacks LSUIElement"),
    ("icns image of the wrong size", shrink_icon, "ic07 (128 px): 64x64"),
    ("no README", remove_readme, "no Resources/README.md"),
]


def run_checker(app):
    return subprocess.run([sys.executable, os.path.join(HERE, "check_bundle.py"), app, VERSION],
                          capture_output=True, text=True)


class CheckBundleTest(unittest.TestCase):
    def test_built_app_passes(self):
        result = run_checker(APP)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_each_fault_is_caught(self):
        for name, breaks, fault in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as tmp:
                app = os.path.join(tmp, "copy.app")
                shutil.copytree(APP, app, symlinks=True)
                breaks(app)
                result = run_checker(app)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(fault, result.stdout)
                # Only the check that was broken fails.
                self.assertEqual(result.stdout.count("FAIL"), 1, result.stdout)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print("usage: check_bundle_test.py APP VERSION", file=sys.stderr)
        sys.exit(2)
    APP, VERSION = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
