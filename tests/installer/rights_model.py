#!/usr/bin/env python3
"""The installer's rights plan (rights.nsh, as the build wrote it) run through a small model of
Windows' access rules, since Wine keeps no access lists. Usage: rights_model.py RIGHTS.nsh

Each rule of the model follows Microsoft's documentation of Windows security:
- An access check grants the union of the allow entries whose SID is in the token; inherit-only
  entries grant nothing on the object itself ("How DACLs Control Access to an Object",
  learn.microsoft.com/windows/win32/secauthz/how-dacls-control-access-to-an-object).
- The owner is implicitly granted READ_CONTROL and WRITE_DAC, whatever the list says ("Ownership of
  Objects", learn.microsoft.com/windows/win32/secauthz/ownership-of-objects).
- A new file or folder gets the inheritable entries of its folder: a file those with OI; a folder
  those with CI (keeping OI and CI), and those with only OI as inherit-only; NP stops the passing
  on; a new object's owner is its creator ("ACE Inheritance Rules",
  learn.microsoft.com/windows/win32/secauthz/ace-inheritance-rules).
- An entry may be deleted by whoever has DELETE on it or FILE_DELETE_CHILD on its folder; a file or
  folder is created with FILE_ADD_FILE or FILE_ADD_SUBDIRECTORY on the folder ("File Security and
  Access Rights", learn.microsoft.com/windows/win32/fileio/file-security-and-access-rights).
- SetNamedSecurityInfo, and so icacls, carries a folder's inheritable entries down to every
  existing entry below it that is not protected, replacing what those had inherited ("Automatic
  Propagation of Inheritable ACEs",
  learn.microsoft.com/windows/win32/secauthz/automatic-propagation-of-inheritable-aces); a
  protected list (SE_DACL_PROTECTED, /inheritance:r) inherits nothing. Setting an object's
  security by its handle (SetKernelObjectSecurity) changes that object alone.
- Every name of a file (a hard link) is the same file with one security descriptor ("Hard Links
  and Junctions", learn.microsoft.com/windows/win32/fileio/hard-links-and-junctions); a junction
  or symbolic link is an entry of its own, and icacls /L acts on the link itself ("icacls",
  learn.microsoft.com/windows-server/administration/windows-commands/icacls).
"""
import copy
import re
import sys

# Access rights (winnt.h).
LIST, ADD_FILE, ADD_SUBDIR, WRITE_EA, TRAVERSE, DELETE_CHILD, WRITE_ATTR = 0x1, 0x2, 0x4, 0x10, 0x20, 0x40, 0x100
DELETE, READ_CONTROL, WRITE_DAC, WRITE_OWNER = 0x10000, 0x20000, 0x40000, 0x80000
WRITE_DATA, APPEND = ADD_FILE, ADD_SUBDIR
FULL, MODIFY, READ_RUN, WRITE = 0x1F01FF, 0x1301BF, 0x1200A9, 0x120116
NAMED = {"FA": FULL, "F": FULL, "M": MODIFY, "RX": READ_RUN, "W": WRITE}
# What changes an entry, its content or what is in it.
CHANGE = WRITE_DATA | APPEND | WRITE_EA | DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER
SIDS = {"*S-1-5-32-544": "BA", "*S-1-5-18": "SY", "*S-1-5-32-545": "BU", "*S-1-5-11": "AU"}
# An ordinary user's token: the user, the Users group, the authenticated users.
USER = frozenset({"U", "BU", "AU", "WD"})


class Sd:
    def __init__(self, owner, explicit=(), protected=False):
        self.owner, self.explicit, self.protected, self.inherited = owner, list(explicit), protected, []

    def aces(self):
        return self.explicit + ([] if self.protected else self.inherited)


class Node:
    """A file, a folder or a link: its descriptor, and a folder's entries by name. Two names of one
    file are one Node."""

    def __init__(self, kind, sd):
        self.kind, self.sd, self.entries = kind, sd, {}


def inherited_for(parent, kind):
    out = []
    for sid, mask, flags in parent.sd.aces():
        if kind == "dir" and "CI" in flags:
            out.append((sid, mask, frozenset() if "NP" in flags else frozenset(flags & {"OI", "CI"})))
        elif kind == "dir" and "OI" in flags and "NP" not in flags:
            out.append((sid, mask, frozenset({"OI", "IO"})))
        elif kind != "dir" and "OI" in flags:
            out.append((sid, mask, frozenset()))
    return out


def rights(node, token):
    granted = READ_CONTROL | WRITE_DAC if node.sd.owner in token else 0
    for sid, mask, flags in node.sd.aces():
        if sid in token and "IO" not in flags:
            granted |= mask
    return granted


class World:
    def __init__(self):
        # C:\ as Windows sets it up: every authenticated user may make a folder there and change
        # what is made below it.
        self.drive = Node("dir", Sd("BA", [("BA", FULL, frozenset({"OI", "CI"})), ("SY", FULL, frozenset({"OI", "CI"})),
                                           ("BU", READ_RUN, frozenset({"OI", "CI"})),
                                           ("AU", MODIFY, frozenset({"OI", "CI", "IO"})),
                                           ("AU", ADD_SUBDIR, frozenset())]))
        # The coding program's bin, which its own installer closed to users; beside it, under C:\,
        # every user may make a folder.
        self.make("Sondix\\bin", "BA", "dir")
        self.set_own_list("Sondix\\bin", "O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;RX;;;BU)")
        for name in ("Sondix\\bin\\sondix.exe", "Sondix\\bin\\station.cnf"):
            self.make(name, "BA", "file")

    def find(self, path):
        node = self.drive
        for part in path.split("\\") if path else []:
            node = node.entries.get(part) if node and node.kind == "dir" else None
        return node

    def parent(self, path):
        head, _, name = path.rpartition("\\")
        return self.find(head), name

    def make(self, path, creator, kind, target=None):
        """Makes the missing folders on the way and the entry itself, as `creator` would."""
        parts = path.split("\\")
        for i in range(1, len(parts)):
            if self.find("\\".join(parts[:i])) is None:
                self.make("\\".join(parts[:i]), creator, "dir")
        folder, name = self.parent(path)
        wanted = ADD_SUBDIR if kind == "dir" else ADD_FILE
        assert creator == "BA" or rights(folder, USER) & wanted, f"a user cannot make {path}"
        node = Node(kind, Sd("BA" if creator == "BA" else "U"))
        node.sd.inherited = inherited_for(folder, kind)
        node.target = target
        folder.entries[name] = node
        return node

    def link(self, path, existing):
        """A hard link to a file (a user may link a file they can only read)."""
        folder, name = self.parent(path)
        assert rights(folder, USER) & ADD_FILE, f"a user cannot make {path}"
        folder.entries[name] = self.find(existing)

    def remove(self, path):
        folder, name = self.parent(path)
        del folder.entries[name]

    def replace(self, path):
        """A release file written anew beside its place and renamed over it (the new file keeps
        the list it got where it was made)."""
        if self.find(path) is not None:
            self.remove(path)
        self.make(path, "BA", "file")

    def names(self, node=None, prefix=""):
        node = node or self.drive
        for name, child in node.entries.items():
            path = prefix + name
            yield path, child
            if child.kind == "dir":
                yield from self.names(child, path + "\\")

    # The two ways the installers set rights.
    def set_own_list(self, path, sddl):
        """SetKernelObjectSecurity on the entry's handle: that entry alone."""
        node = self.find(path)
        assert node is not None and node.kind in ("dir", "file"), path
        owner, protected, aces = parse_sddl(sddl)
        node.sd.owner, node.sd.protected, node.sd.explicit = owner, protected, aces
        node.sd.inherited = [] if protected else node.sd.inherited

    def icacls(self, path, args):
        node = self.find(path)
        words = args.split()
        i = 0
        while i < len(words):
            word = words[i]
            if word == "/setowner":
                owner, i = SIDS[words[i + 1]], i + 1
                todo = [node]
                while todo:
                    n = todo.pop()
                    n.sd.owner = owner
                    if "/T" in words and n.kind == "dir":
                        todo.extend(n.entries.values())  # /L: a link is changed, not entered
            elif word == "/inheritance:r":
                node.sd.protected, node.sd.inherited = True, []
            elif word in ("/grant:r", "/grant"):
                while i + 1 < len(words) and not words[i + 1].startswith("/"):
                    i += 1
                    sid, _, grant = words[i].partition(":")
                    flags = frozenset(re.findall(r"\((OI|CI|IO|NP)\)", grant))
                    mask = NAMED[re.sub(r"\((OI|CI|IO|NP)\)", "", grant)]
                    if word == "/grant:r":
                        node.sd.explicit = [a for a in node.sd.explicit if a[0] != SIDS[sid]]
                    node.sd.explicit.append((SIDS[sid], mask, flags))
                self.propagate(node)
            i += 1
        if "/inheritance:r" in words:
            self.propagate(node)

    def propagate(self, folder):
        for child in folder.entries.values():
            if not child.sd.protected:
                child.sd.inherited = inherited_for(folder, child.kind)
            if child.kind == "dir" and not child.sd.protected:
                self.propagate(child)


def parse_sddl(sddl):
    m = re.fullmatch(r"O:(\w+)D:(P?)((?:\([^)]*\))*)", sddl)
    assert m, sddl
    aces = []
    for flags, mask, sid in re.findall(r"\(A;([A-Z]*);(\w+);;;(\w+)\)", m.group(3)):
        aces.append((sid, NAMED.get(mask) or int(mask, 16), frozenset(re.findall("OI|CI|IO|NP", flags))))
    return m.group(1), m.group(2) == "P", aces


def read_plan(path):
    line = re.compile(r'^\s*!insertmacro \$\{M\} (\w+) "([^"]*)" "([^"]*)"\s*$')
    with open(path, encoding="utf-8") as f:
        return [m.groups() for m in map(line.match, f) if m]


TOOL = "Sondix\\praktikon"
RELEASE_FILES = ["bin\\praktikon.exe", "bin\\praktikon-cli.exe", "bin\\UnzDll.dll", "data\\testt1.zip",
                 "doc\\rukovodstvo.html", "uninstall.exe"]


def below(path):
    return TOOL + ("\\" + path if path else "")


def install(world, plan):
    """The installer's section with the plan as it applies it (installer/praktikon.nsi)."""
    if world.find(TOOL) is None:
        world.make(TOOL, "BA", "dir")
    written = [(k, p, a) for k, p, a in plan if k in ("folder", "file")]
    for kind, path, args in plan:
        if kind == "release" and world.find(below(path)) is None:
            world.make(below(path), "BA", "dir")
        if kind in ("root", "release"):
            world.set_own_list(below(path), args)
        elif kind == "owner":
            world.icacls(below(path), args + " /L")
    for kind, path, args in written:
        node = world.find(below(path))
        # A link, or a hard link to a file, in the place of one the program writes goes.
        if node is not None and (node.kind == "link" or kind == "file" and link_count(world, node) > 1):
            world.remove(below(path))
            node = None
        if node is None:
            world.make(below(path), "BA", "dir" if kind == "folder" else "file")
        world.set_own_list(below(path), args)
    for path in RELEASE_FILES:
        world.replace(below(path))


def install_earlier(world, plan):
    """An earlier version's installer: everything made, then granted by icacls, the tool's
    folder last."""
    for path in ("", "bin", "data", "doc"):
        if world.find(below(path)) is None:
            world.make(below(path), "BA", "dir")
    for kind, path, _ in plan:
        if world.find(below(path)) is None:
            world.make(below(path), "BA", "dir" if kind == "folder" else "file")
    for path in RELEASE_FILES:
        world.replace(below(path))
    for _, path, args in plan:
        world.icacls(below(path), args + " /L /Q")


# The plan of the version before this one, as an earlier installation applied it.
EARLIER = [("folder", f, "/grant:r *S-1-5-32-545:(OI)(CI)M") for f in ("eol", "cnf.ahi")] + [
    ("file", "bin\\Praktikon.cnf", "/grant:r *S-1-5-32-545:W"),
    ("root", "", "/inheritance:r /grant:r *S-1-5-32-544:(OI)(CI)F *S-1-5-18:(OI)(CI)F *S-1-5-32-545:(OI)(CI)RX")]


def link_count(world, node):
    return sum(1 for _, n in world.names() if n is node)


def plant(world):
    """What a user does in the folders they may write: hard links to the coder's files, and a
    junction to the coder's folder."""
    world.link(below("eol\\sondix.exe"), "Sondix\\bin\\sondix.exe")
    world.link(below("cnf.ahi\\station.cnf"), "Sondix\\bin\\station.cnf")
    world.make(below("cnf.ahi\\coder"), "U", "link", target="Sondix\\bin")


def snapshot(node):
    return copy.deepcopy((node.sd.owner, node.sd.protected, node.sd.explicit, node.sd.inherited))


def problems(world, plan, outside_before):
    """What an ordinary user could change that they must not, and what the program could not do."""
    found = []
    for path, before in outside_before.items():
        if snapshot(world.find(path)) != before:
            found.append(f"{path}, outside the tool's folder, has another list or owner")
        if rights(world.find(path), USER) & CHANGE:
            found.append(f"users may change {path}, outside the tool's folder")
    folders = {below(p) for k, p, _ in plan if k == "folder"}
    for path, node in [(TOOL, world.find(TOOL))] + [(TOOL + "\\" + p, n) for p, n in world.names(world.find(TOOL))]:
        inside_written = any(path.startswith(f + "\\") for f in folders)
        if inside_written:
            continue  # the users' own examples and staged settings
        granted = rights(node, USER)
        if granted & (WRITE_DAC | WRITE_OWNER):
            found.append(f"users may change the access list of {path}")
        parent = world.find(path.rpartition("\\")[0])
        if path in folders:
            if granted & DELETE or rights(parent, USER) & DELETE_CHILD:
                found.append(f"users may delete or rename the folder {path}")
            if ~granted & (LIST | TRAVERSE | ADD_FILE | ADD_SUBDIR):
                found.append(f"the program may not list or create entries in {path}")
        elif node.kind == "file" and any(path == below(p) for k, p, _ in plan if k == "file"):
            if granted & (DELETE | WRITE_DAC) or ~granted & (WRITE_DATA | 0x1):
                found.append(f"users' rights on {path}: {granted:#x}")
        elif granted & CHANGE or rights(parent, USER) & DELETE_CHILD:
            found.append(f"users may change {path}")
    # What users make in a written folder they change and delete again.
    for folder in sorted(folders):
        if ~rights(world.find(folder), USER) & (ADD_FILE | ADD_SUBDIR):
            continue  # (told above)
        made = world.make(folder + "\\made.kn", "U", "file")
        sub = world.make(folder + "\\made", "U", "dir")
        for node in (made, sub):
            if ~rights(node, USER) & (MODIFY & ~READ_CONTROL):
                found.append(f"users may not change or delete what they made in {folder}")
        world.remove(folder + "\\made.kn")
        world.remove(folder + "\\made")
    return found


def run(name, world, plan):
    outside = {p: snapshot(n) for p, n in world.names() if p.startswith("Sondix\\bin")}
    install(world, plan)
    return [f"{name}: {p}" for p in problems(world, plan, outside)]


def main():
    plan = read_plan(sys.argv[1])
    assert plan, f"no entries in {sys.argv[1]}"
    found = []
    # A first installation.
    found += run("fresh install", World(), plan)
    # An update over the version before, after users made hard links and a junction.
    world = World()
    install_earlier(world, EARLIER)
    plant(world)
    # A template an instructor put in data while users could change the whole folder: theirs.
    world.make(below("data\\station.zip"), "BA", "file").sd.owner = "U"
    found += run("update", world, plan)
    # A folder a user made before the installation: theirs, with an empty bin, and their second
    # names and junction in the folders the program writes.
    world = World()
    world.make(below("bin"), "U", "dir")
    world.make(below("eol"), "U", "dir")
    world.make(below("cnf.ahi"), "U", "dir")
    plant(world)
    found += run("user's folder", world, plan)
    # The model tells a wrong plan: the earlier version's, applied again over hard links, grants
    # users the coder's program.
    world = World()
    install_earlier(world, EARLIER)
    plant(world)
    outside = {p: snapshot(n) for p, n in world.names() if p.startswith("Sondix\\bin")}
    install_earlier(world, EARLIER)
    if "users may change Sondix\\bin\\sondix.exe, outside the tool's folder" not in problems(world, EARLIER, outside):
        found.append("the model finds nothing wrong with granting through a hard link")
    for p in found:
        print("FAIL:", p)
    print(f"rights model: {len(plan)} entries, 3 cases, {'failed' if found else 'passed'}")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
