#!/usr/bin/env python3
"""check_bundle.py APP VERSION: checks a built macOS app bundle without a Mac.

- Contents/Info.plist parses and holds the keys the Finder, the Dock and launchd read;
- Contents/MacOS/<executable> is a universal Mach-O of exactly x86_64 and arm64, each slice for
  macOS 11.0, linking only libraries under /usr/lib/ or /System/Library/, the arm64 slice with a
  code signature (arm64 Macs run nothing unsigned);
- Contents/Resources/AppIcon.icns parses and every image in it decodes at its type's size;
- the README and the licence texts are in Contents/Resources.

Prints one "ok" or "FAIL" line per check and exits non-zero on any failure.
"""
import os
import plistlib
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from png_check import check_png  # noqa: E402

BUNDLE_ID = "app.brellum.tarnwick-agent"
DISPLAY_NAME = "Tarnwick Local Print Agent"
EXECUTABLE = "tarnwick-agent"
MIN_OS = "11.0"

FAT_MAGIC = 0xCAFEBABE
MH_MAGIC_64 = 0xFEEDFACF
CPU_TYPES = {0x01000007: "x86_64", 0x0100000C: "arm64"}
LC_CODE_SIGNATURE = 0x1D
LC_VERSION_MIN_MACOSX = 0x24
LC_BUILD_VERSION = 0x32
PLATFORM_MACOS = 1
# Every command that names a library to load.
DYLIB_COMMANDS = {0xC, 0x80000018, 0x8000001F, 0x20, 0x80000023}
SYSTEM_LIBRARY_FOLDERS = ("/usr/lib/", "/System/Library/")
CODE_SIGNATURE_MAGIC = 0xFADE0CC0

ICNS_SIZES = {"icp4": 16, "icp5": 32, "icp6": 64, "ic07": 128, "ic08": 256, "ic09": 512,
              "ic10": 1024, "ic11": 32, "ic12": 64, "ic13": 256, "ic14": 512}


def read(path):
    with open(path, "rb") as f:
        return f.read()


def version_text(packed):
    return f"{packed >> 16}.{(packed >> 8) & 0xFF}"


def check_slice(data, offset, size, arch):
    """Faults of one thin Mach-O slice."""
    faults = []
    magic, cputype, _, _, ncmds, _ = struct.unpack_from("<IiiIII", data, offset)
    if magic != MH_MAGIC_64:
        return [f"{arch}: not a 64-bit Mach-O (magic {magic:#x})"]
    if CPU_TYPES.get(cputype & 0xFFFFFFFF) != arch:
        faults.append(f"{arch}: slice holds CPU type {cputype:#x}")
    pos, min_os, libraries, signature = offset + 32, None, [], None
    for _ in range(ncmds):
        cmd, cmdsize = struct.unpack_from("<II", data, pos)
        if cmdsize < 8 or pos + cmdsize > offset + size:
            return faults + [f"{arch}: load commands run past the slice"]
        if cmd == LC_BUILD_VERSION:
            platform, minos = struct.unpack_from("<II", data, pos + 8)
            min_os = version_text(minos) if platform == PLATFORM_MACOS else f"platform {platform}"
        elif cmd == LC_VERSION_MIN_MACOSX:
            min_os = version_text(struct.unpack_from("<I", data, pos + 8)[0])
        elif cmd in DYLIB_COMMANDS:
            (name_offset,) = struct.unpack_from("<I", data, pos + 8)
            name = data[pos + name_offset:pos + cmdsize].split(b"\0", 1)[0].decode(errors="replace")
            libraries.append(name)
        elif cmd == LC_CODE_SIGNATURE:
            signature = struct.unpack_from("<II", data, pos + 8)
        pos += cmdsize
    if min_os != MIN_OS:
        faults.append(f"{arch}: minimum macOS is {min_os}, not {MIN_OS}")
    outside = [n for n in libraries if not n.startswith(SYSTEM_LIBRARY_FOLDERS)]
    if outside:
        faults.append(f"{arch}: links libraries a Mac does not have: {', '.join(outside)}")
    if not libraries:
        faults.append(f"{arch}: links no libraries at all")
    if arch == "arm64":
        if signature is None:
            faults.append("arm64: no code signature")
        else:
            dataoff, datasize = signature
            blob = data[offset + dataoff:offset + dataoff + 4]
            if dataoff + datasize > size or len(blob) < 4 or \
                    struct.unpack(">I", blob)[0] != CODE_SIGNATURE_MAGIC:
                faults.append("arm64: the code signature is not an embedded signature")
    return faults


def check_executable(path):
    try:
        data = read(path)
    except OSError as e:
        return [str(e)]
    if not os.access(path, os.X_OK):
        return [f"{path} is not executable"]
    if len(data) < 8 or struct.unpack_from(">I", data)[0] != FAT_MAGIC:
        return ["not a universal binary"]
    (count,) = struct.unpack_from(">I", data, 4)
    slices, faults = {}, []
    for i in range(count):
        cputype, _, offset, size, _ = struct.unpack_from(">iiIII", data, 8 + 20 * i)
        arch = CPU_TYPES.get(cputype & 0xFFFFFFFF, f"CPU type {cputype:#x}")
        if offset + size > len(data):
            return [f"{arch}: slice runs past the file"]
        slices[arch] = (offset, size)
    if sorted(slices) != ["arm64", "x86_64"] or count != 2:
        faults.append(f"architectures are {', '.join(sorted(slices)) or 'none'}, "
                      "not exactly arm64 and x86_64")
    for arch, (offset, size) in sorted(slices.items()):
        if arch in ("arm64", "x86_64"):
            faults += check_slice(data, offset, size, arch)
    return faults


def check_plist(path, version):
    try:
        with open(path, "rb") as f:
            plist = plistlib.load(f)
    except (OSError, plistlib.InvalidFileException, ValueError) as e:
        return None, [f"Info.plist does not parse: {e}"]
    want = {
        "CFBundleIdentifier": BUNDLE_ID,
        "CFBundleName": DISPLAY_NAME,
        "CFBundleDisplayName": DISPLAY_NAME,
        "CFBundleExecutable": EXECUTABLE,
        "CFBundlePackageType": "APPL",
        "CFBundleShortVersionString": version,
        "CFBundleVersion": version,
        "CFBundleIconFile": "AppIcon",
        "LSMinimumSystemVersion": MIN_OS,
        "LSUIElement": True,
        "NSHighResolutionCapable": True,
    }
    faults = []
    for key, value in want.items():
        if key not in plist:
            faults.append(f"Info.plist lacks {key}")
        elif plist[key] != value:
            faults.append(f"Info.plist: {key} is {plist[key]!r}, not {value!r}")
    return plist, faults


def check_icns(path):
    try:
        data = read(path)
    except OSError as e:
        return [str(e)]
    if len(data) < 8 or data[:4] != b"icns" or struct.unpack_from(">I", data, 4)[0] != len(data):
        return ["AppIcon.icns: no icns header with the file's length"]
    pos, seen, faults = 8, [], []
    while pos < len(data):
        if pos + 8 > len(data):
            return faults + ["AppIcon.icns: truncated entry"]
        kind = data[pos:pos + 4].decode("latin-1")
        (length,) = struct.unpack_from(">I", data, pos + 4)
        if length < 8 or pos + length > len(data):
            return faults + [f"AppIcon.icns: {kind} runs past the file"]
        if kind in ICNS_SIZES:
            try:
                check_png(data[pos + 8:pos + length], ICNS_SIZES[kind])
            except ValueError as e:
                faults.append(f"AppIcon.icns: {kind} ({ICNS_SIZES[kind]} px): {e}")
            seen.append(kind)
        pos += length
    missing = sorted(set(ICNS_SIZES) - set(seen))
    if missing:
        faults.append(f"AppIcon.icns lacks {', '.join(missing)}")
    return faults


def main():
    if len(sys.argv) != 3:
        print("usage: check_bundle.py APP VERSION", file=sys.stderr)
        return 2
    app, version = sys.argv[1], sys.argv[2]
    contents = os.path.join(app, "Contents")
    failed = 0

    def report(name, faults):
        nonlocal failed
        if faults:
            failed += 1
            print(f"FAIL {name}: " + "; ".join(faults))
        else:
            print(f"ok   {name}")

    plist, faults = check_plist(os.path.join(contents, "Info.plist"), version)
    report(f"Info.plist: {BUNDLE_ID} {version}, macOS {MIN_OS}, no Dock icon", faults)
    executable = (plist or {}).get("CFBundleExecutable", EXECUTABLE)
    report("executable: universal x86_64 + arm64 for macOS 11.0, system libraries only, "
           "arm64 signed", check_executable(os.path.join(contents, "MacOS", executable)))
    report("AppIcon.icns: 11 PNG images, 16 to 1024 px",
           check_icns(os.path.join(contents, "Resources", "AppIcon.icns")))
    absent = [n for n in ("README.md", "copyright")
              if not os.path.isfile(os.path.join(contents, "Resources", n))]
    report("Resources: README.md and the licence texts",
           [f"no Resources/{n}" for n in absent])
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
