#!/usr/bin/env python3
"""check_msi.py MSI VERSION EXE README COPYRIGHT: checks the Windows installer's tables and files
with msitools, without Windows:
- a per-user package: no elevation in the summary, no ALLUSERS, every component kept by a
  registry value under HKCU, the program in %LOCALAPPDATA%\\Programs\\Tarnwick Local Print Agent;
- the program, the README and the licences unpack to the given files' bytes; the version;
- the Start menu shortcut starts the program and has the icon (16 to 256 px);
- uninstalling deletes the login item (HKCU Run value "TarnwickAgent") except when a newer
  version replaces this one, writes nothing there on install and leaves %APPDATA% alone.
Prints one line per check; exits 1 on any fault."""
import os
import struct
import subprocess
import sys
import tempfile

PRODUCT = "Tarnwick Local Print Agent"
UPGRADE_CODE = "{7DCFD6BD-76E1-4CB6-ABA1-A8E2366772F0}"
RUN_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"
ICON_SIZES = [16, 24, 32, 48, 64, 256]
HKCU = "1"
NO_ELEVATION = 8  # word count bit: the package needs no administrator
DEFERRED = 1024


def table(msi, name):
    """The rows of a table as dicts of column to text (empty when the table is missing)."""
    # Binary columns are written as files into a folder named after the table, in the folder
    # msiinfo runs in.
    with tempfile.TemporaryDirectory() as scratch:
        out = subprocess.run(["msiinfo", "export", os.path.abspath(msi), name], cwd=scratch,
                             capture_output=True, text=True)
    if out.returncode != 0:
        return []
    lines = out.stdout.split("\r\n" if "\r\n" in out.stdout else "\n")
    columns = lines[0].split("\t")
    return [dict(zip(columns, line.split("\t"))) for line in lines[3:] if line]


def summary(msi):
    return {r["PropertyId"]: r.get("Value", "") for r in table(msi, "_SummaryInformation")}


def check_scope(msi, version):
    faults = []
    info = summary(msi)
    if not int(info.get("15", "0") or 0) & NO_ELEVATION:
        faults.append("the summary asks for an administrator (word count without 8)")
    if info.get("7") != "x64;1033":
        faults.append(f"template {info.get('7')!r}, want 'x64;1033'")
    props = {r["Property"]: r["Value"] for r in table(msi, "Property")}
    if "ALLUSERS" in props:
        faults.append(f"ALLUSERS is set ({props['ALLUSERS']!r}): a per-machine install")
    if props.get("MSIINSTALLPERUSER") != "1":
        faults.append("MSIINSTALLPERUSER is not 1")
    for key, want in (("ProductName", PRODUCT), ("Manufacturer", "Brellum"),
                      ("ProductVersion", version), ("UpgradeCode", UPGRADE_CODE)):
        if props.get(key) != want:
            faults.append(f"{key} {props.get(key)!r}, want {want!r}")
    for c in table(msi, "Component"):
        reg = next((r for r in table(msi, "Registry") if r["Registry"] == c["KeyPath"]), None)
        if reg is None or reg["Root"] != HKCU:
            faults.append(f"component {c['Component']} is not kept by a value under HKCU")
    dirs = {r["Directory"]: r for r in table(msi, "Directory")}
    chain, d = [], "INSTALLDIR"
    while d in dirs and d != "TARGETDIR":
        chain.append(dirs[d]["DefaultDir"].split("|")[-1] if d != "LocalAppDataFolder" else d)
        d = dirs[d]["Directory_Parent"]
    if chain != [PRODUCT, "Programs", "LocalAppDataFolder"]:
        faults.append(f"installs into {'/'.join(reversed(chain))}, "
                      f"want LocalAppDataFolder/Programs/{PRODUCT}")
    return faults


def check_files(msi, exe, readme, copyright_file):
    faults = []
    names = {r["FileName"].split("|")[-1] for r in table(msi, "File")}
    with tempfile.TemporaryDirectory() as out:
        done = subprocess.run(["msiextract", "-C", out, msi], capture_output=True, text=True)
        if done.returncode != 0:
            return [f"msiextract failed: {done.stderr.strip()}"]
        # Where they go is check_scope's; here only what they hold.
        unpacked = {f: os.path.join(root, f) for root, _, files in os.walk(out) for f in files}
        for name, source in (("tarnwick-agent.exe", exe), ("README.txt", readme),
                             ("COPYRIGHT.txt", copyright_file)):
            path = unpacked.get(name)
            if name not in names or path is None:
                faults.append(f"{name} is not in the package")
                continue
            with open(path, "rb") as a, open(source, "rb") as b:
                if a.read() != b.read():
                    faults.append(f"{name} differs from {source}")
    return faults


def ico_sizes(data):
    if len(data) < 6 or struct.unpack_from("<HHH", data, 0)[:2] != (0, 1):
        return None
    count = struct.unpack_from("<H", data, 4)[0]
    if len(data) < 6 + 16 * count:
        return None
    sizes = []
    for i in range(count):
        width, _, _, _, _, _, length, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        if offset + length > len(data):
            return None
        sizes.append(width or 256)
    return sizes


def check_shortcut(msi):
    faults = []
    shortcuts = [s for s in table(msi, "Shortcut") if s["Directory_"] == "ProgramMenuFolder"]
    if len(shortcuts) != 1:
        return [f"{len(shortcuts)} Start menu shortcuts, want 1"]
    s = shortcuts[0]
    if s["Name"].split("|")[-1] != PRODUCT:
        faults.append(f"shortcut named {s['Name']!r}")
    if s["Target"] != "[INSTALLDIR]tarnwick-agent.exe":
        faults.append(f"shortcut starts {s['Target']!r}")
    icons = {r["Name"] for r in table(msi, "Icon")}
    if s.get("Icon_") not in icons:
        faults.append("the shortcut has no icon")
    else:
        data = subprocess.run(["msiinfo", "extract", msi, "Icon." + s["Icon_"]],
                              capture_output=True).stdout
        if ico_sizes(data) != ICON_SIZES:
            faults.append(f"shortcut icon sizes {ico_sizes(data)}, want {ICON_SIZES}")
    return faults


def check_uninstall(msi):
    faults = []
    actions = {a["Action"]: a for a in table(msi, "CustomAction")}
    sequence = {r["Action"]: r for r in table(msi, "InstallExecuteSequence")}
    remover = next((a for a in actions.values()
                    if "delete" in a.get("Target", "") and "TarnwickAgent" in a["Target"]), None)
    if remover is None:
        faults.append("no action deletes the login item")
    else:
        target = remover["Target"]
        if f'"{RUN_KEY}"' not in target or "/v TarnwickAgent /f" not in target:
            faults.append(f"the login item action runs {target!r}")
        if not int(remover["Type"]) & DEFERRED:
            faults.append("the login item action is not deferred")
        setter = next((a for a in actions.values()
                       if a is not remover and a["Source"] == remover["Source"]), None)
        if setter is None or setter.get("Target") != "[System64Folder]reg.exe":
            faults.append("the login item action does not run System32's reg.exe")
        step = sequence.get(remover["Action"])
        if step is None:
            faults.append("the login item action is never run")
        else:
            condition = step["Condition"]
            if 'REMOVE="ALL"' not in condition or "NOT UPGRADINGPRODUCTCODE" not in condition:
                faults.append(f"the login item action runs when {condition!r}")
            if int(step["Sequence"]) >= int(sequence.get("RemoveFiles", {}).get("Sequence", 0)):
                faults.append("the login item action runs after the files are removed")
            if setter is not None:
                find = sequence.get(setter["Action"])
                if find is None or find["Condition"] != condition or \
                        int(find["Sequence"]) >= int(step["Sequence"]):
                    faults.append("reg.exe's path is not set before the login item action")
    for r in table(msi, "Registry"):
        if "CurrentVersion\\Run" in r["Key"]:
            faults.append(f"the installer writes {r['Key']}\\{r.get('Name', '')}")
    if "AppDataFolder" in {r["Directory"] for r in table(msi, "Directory")}:
        faults.append("the installer touches %APPDATA%, where the settings live")
    if not any(r["UpgradeCode"] == UPGRADE_CODE for r in table(msi, "Upgrade")) or \
            "RemoveExistingProducts" not in sequence:
        faults.append("a newer version does not replace an older one")
    return faults


def main(argv):
    if len(argv) != 6:
        print(__doc__.splitlines()[0], file=sys.stderr)
        return 2
    msi, version, exe, readme, copyright_file = argv[1:]
    checks = [
        ("per-user install into %LOCALAPPDATA%\\Programs", check_scope(msi, version)),
        ("program, README and licences", check_files(msi, exe, readme, copyright_file)),
        ("Start menu shortcut with the icon", check_shortcut(msi)),
        ("uninstall removes the login item, keeps the settings", check_uninstall(msi)),
    ]
    failed = False
    for name, faults in checks:
        print(("FAIL " if faults else "ok   ") + name)
        for fault in faults:
            print("     " + fault)
        failed = failed or bool(faults)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
