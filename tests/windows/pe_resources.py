"""The resource types a PE file carries (its icon, its version
information), read from the file's own tables, and which DLLs are the
system's."""
import struct

TYPES = {1: "RT_CURSOR", 2: "RT_BITMAP", 3: "RT_ICON", 4: "RT_MENU", 5: "RT_DIALOG", 6: "RT_STRING",
         9: "RT_ACCELERATOR", 10: "RT_RCDATA", 12: "RT_GROUP_CURSOR", 14: "RT_GROUP_ICON", 16: "RT_VERSION",
         24: "RT_MANIFEST"}

# What every Windows has: the C runtime and the system's own libraries.
SYSTEM = {"kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "shell32.dll", "ole32.dll", "oleaut32.dll",
          "msvcrt.dll", "winmm.dll", "imm32.dll", "version.dll", "setupapi.dll", "ws2_32.dll", "shlwapi.dll",
          "comdlg32.dll", "dinput8.dll", "dxgi.dll", "uuid.dll", "hid.dll", "cfgmgr32.dll", "dbghelp.dll",
          "bcrypt.dll", "ntdll.dll", "comctl32.dll", "uxtheme.dll", "dwmapi.dll", "psapi.dll", "crypt32.dll"}


def system_dll(name):
    name = name.lower()
    return name in SYSTEM or name.startswith("api-ms-win-")


def resource_types(path):
    """The names (or numbers) of the top-level resource types; [] when the
    file has no resource section."""
    with open(path, "rb") as f:
        data = f.read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError(f"{path} is not a PE file")
    sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (112 if magic == 0x20B else 96)
    rva, size = struct.unpack_from("<II", data, directories + 2 * 8)
    if not rva:
        return []
    table = optional + optional_size
    for i in range(sections):
        s = table + 40 * i
        vsize, vaddr, rawsize, rawptr = struct.unpack_from("<IIII", data, s + 8)
        if vaddr <= rva < vaddr + max(vsize, rawsize):
            base = rawptr + (rva - vaddr)
            break
    else:
        return []
    named, ids = struct.unpack_from("<HH", data, base + 12)
    found = []
    for k in range(named + ids):
        name, _ = struct.unpack_from("<II", data, base + 16 + 8 * k)
        if name & 0x80000000:
            at = base + (name & 0x7FFFFFFF)
            length = struct.unpack_from("<H", data, at)[0]
            found.append(data[at + 2:at + 2 + 2 * length].decode("utf-16-le"))
        else:
            found.append(TYPES.get(name, str(name)))
    return found
