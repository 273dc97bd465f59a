#!/usr/bin/env python3
"""The installer's rights plan (rights.nsh, as the build wrote it) run through a small model of
Windows' access rules, since Wine keeps no access lists. Usage: rights_model.py RIGHTS.nsh

Each rule of the model follows Microsoft's documentation of Windows security:
- An access check grants the union of the allow entries whose SID is in the token; inherit-only
  entries grant nothing on the object itself ("How DACLs Control Access to an Object",
  learn.microsoft.com/windows/win32/secauthz/how-dacls-control-access-to-an-object).
- The owner is implicitly granted READ_CONTROL and WRITE_DAC, whatever the list says ("Ownership of
  Objects", learn.microsoft.com/windows/win32/secauthz/ownership-of-objects), unless the list holds
  an entry for OWNER RIGHTS (S-1-3-4, "OW"): then the owner gets what those entries grant instead
  ("Well-known SIDs", learn.microsoft.com/windows/win32/secauthz/well-known-sids; "SID Strings",
  learn.microsoft.com/windows/win32/secauthz/sid-strings).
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
- Access is checked when a handle is opened, and a handle keeps the rights it was granted whatever
  the object's list says later ("Access Tokens" and "DACLs and ACEs",
  learn.microsoft.com/windows/win32/secauthz/access-control-model; "Securable Objects": "the
  system checks ... when a thread opens a handle"); a folder created with a security descriptor
  (CreateDirectory's lpSecurityAttributes) has that list from the start.
- Every name of a file (a hard link) is the same file with one security descriptor ("Hard Links
  and Junctions", learn.microsoft.com/windows/win32/fileio/hard-links-and-junctions); a junction
  or symbolic link is an entry of its own, and icacls /L acts on the link itself ("icacls",
  learn.microsoft.com/windows-server/administration/windows-commands/icacls). The read-only
  attribute is the file's, not the name's: clearing it through one name clears it for all
  ("File Attribute Constants", learn.microsoft.com/windows/win32/fileio/file-attribute-constants).
"""
import copy
import os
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
# An ordinary user's token: the user, the Users group, the authenticated users; and another
# user's, who comes to the PC after them.
USER = frozenset({"U", "BU", "AU", "WD"})
OTHER_USER = frozenset({"U2", "BU", "AU", "WD"})
TOKENS = {"U": USER, "U2": OTHER_USER}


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
        # A file's read-only attribute, and what it holds ("release" as the installer wrote it).
        self.readonly, self.content = False, "release"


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
    effective = [(sid, mask) for sid, mask, flags in node.sd.aces() if "IO" not in flags]
    owner = node.sd.owner in token
    granted = READ_CONTROL | WRITE_DAC if owner and not any(sid == "OW" for sid, _ in effective) else 0
    for sid, mask in effective:
        if sid in token or sid == "OW" and owner:
            granted |= mask
    return granted


class World:
    def __init__(self):
        # What users could get by a handle on each entry while it was being made (by id: the entry,
        # the rights, its maker), and the entries a user holds open now.
        self.opened, self.held = {}, set()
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
        # The system's own files, which any user may read (and so hard-link): one read-only.
        self.make("Windows", "BA", "dir")
        self.set_own_list("Windows", "O:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;RX;;;BU)")
        for name in ("Windows\\hosts", "Windows\\notes.txt"):
            self.make(name, "BA", "file").sd.owner = "SY"
        self.find("Windows\\hosts").readonly = True
        # What the installer keeps in HKLM, where only administrators write: the installation's folder
        # with its identity, the templates' hashes, and what a removal left.
        self.registry = {}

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
        assert creator == "BA" or rights(folder, TOKENS[creator]) & wanted, f"{creator} cannot make {path}"
        node = Node(kind, Sd(creator))
        node.sd.inherited = inherited_for(folder, kind)
        node.target = target
        folder.entries[name] = node
        # Until its list is set, whoever may open it gets a handle with these rights, and keeps it.
        self.opened[id(node)] = (node, rights(node, USER), creator)
        return node

    def make_with_list(self, path, sddl):
        """CreateDirectory with the list in its security attributes: no moment with another list.
        Fails when the name exists."""
        folder, name = self.parent(path)
        assert name not in folder.entries, path
        node = Node("dir", Sd("BA"))
        node.sd.inherited = inherited_for(folder, "dir")  # (merged unless the list is protected)
        folder.entries[name] = node
        self.set_own_list(path, sddl)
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
RELEASE_FOLDERS = ["bin", "data", "doc"]


def below(path):
    return TOOL + ("\\" + path if path else "")


def link_count(world, node):
    return sum(1 for _, n in world.names() if n is node)


def remove_name(world, path, clear_readonly):
    """The installer's removal of one entry: a name goes, the file stays under its other names. The
    installer before this one cleared the read-only attribute first, which is the file's."""
    node = world.find(path)
    if clear_readonly:
        node.readonly = False
    world.remove(path)


def remove_tree(world, path):
    """A folder's entries, then the folder; a link is removed as itself, never entered."""
    node = world.find(path)
    if node.kind == "dir":
        for name in list(node.entries):
            remove_tree(world, path + "\\" + name)
    remove_name(world, path, clear_readonly=False)


def entries_below(world, path):
    """Paths below PATH, a folder before what is in it, not entering links."""
    node = world.find(path)
    for name, child in list(node.entries.items()):
        yield path + "\\" + name
        if child.kind == "dir":
            yield from entries_below(world, path + "\\" + name)


def written_paths(plan):
    return {p: k for k, p, _ in plan if k in ("folder", "file")}


def foreign_before(world, plan):
    """The installer before this one: a folder with bin\\praktikon.exe, whoever put it there, is an
    earlier installation; any other may hold the release's files and folders and what the program
    writes, whatever is in them."""
    if world.find(below("bin\\praktikon.exe")) is not None or world.find(TOOL) is None:
        return []
    known = set(RELEASE_FILES) | set(RELEASE_FOLDERS) | set(written_paths(plan))
    written = [p for p, k in written_paths(plan).items() if k == "folder"]
    return [p for p in (q[len(TOOL) + 1:] for q in entries_below(world, TOOL))
            if p not in known and not any(p.startswith(f + "\\") for f in written)]


def record(world):
    """What the installer recorded of the tool's folder: "installation" when the registry names it
    by its identity, or by its path alone (the entry of the version before, "old entry") while it
    and its bin\\praktikon.exe belong to the administrators or the system; "left" when a removal
    left it; else None."""
    root = world.find(TOOL)
    if root is None:
        return None
    if world.registry.get("installation") is root:
        return "installation"
    program = world.find(below("bin\\praktikon.exe"))
    if world.registry.get("old entry") == TOOL and program is not None and program.kind == "file" and \
            root.sd.owner in ("BA", "SY") and program.sd.owner in ("BA", "SY"):
        return "installation"
    left = world.registry.get("left")
    return "left" if left and left["folder"] is root else None


def foreign(world, plan):
    """This installer: an earlier installation is one it recorded (record); a folder a removal left
    may hold what that removal recorded (the user's data and the templates it kept, as they were);
    any other folder may hold only the tool's empty folders."""
    root = world.find(TOOL)
    if root is None or record(world) == "installation":
        return []
    kept = world.registry["left"]["templates"] if record(world) == "left" else None
    written = written_paths(plan)
    found = []
    for path in entries_below(world, TOOL):
        node, rel = world.find(path), path[len(TOOL) + 1:]
        if node.kind == "dir" and (rel in RELEASE_FOLDERS or written.get(rel) == "folder"):
            continue
        inside = any(rel.startswith(f + "\\") for f, k in written.items() if k == "folder")
        if kept is not None and (rel in written or inside or kept.get(rel) == node.content):
            continue
        found.append(rel)
    return sorted(p for p in found if not any(p.startswith(q + "\\") for q in found))


def keep_templates(world):
    """The templates that differ both from the record and from the new release: an instructor's."""
    recorded = world.registry.get("templates", {})
    kept = set()
    for path in RELEASE_FILES:
        node = world.find(below(path))
        if path.startswith("data\\") and node is not None and node.kind == "file":
            if node.content not in ("release", recorded.get(path, "release")):
                kept.add(path)
    return kept


def own_written(world, plan, clear_readonly, with_list=False):
    for kind, path, args in plan:
        if kind not in ("folder", "file"):
            continue
        node = world.find(below(path))
        # A link, or a hard link to a file, in the place of one the program writes goes.
        if node is not None and (node.kind == "link" or kind == "file" and link_count(world, node) > 1):
            remove_name(world, below(path), clear_readonly)
            node = None
        if node is None and kind == "folder" and with_list:
            world.make_with_list(below(path), args)
        elif node is None:
            world.make(below(path), "BA", "dir" if kind == "folder" else "file")
        world.set_own_list(below(path), args)


def finish(world, kept):
    for path in RELEASE_FILES:
        if path not in kept:
            world.replace(below(path))
    world.registry["installation"] = world.find(TOOL)
    world.registry["templates"] = {p: "release" for p in RELEASE_FILES if p.startswith("data\\")}
    world.registry.pop("left", None)


def install_before(world, plan):
    """The installer before this one, step by step (its plan had owner entries: icacls /setowner
    /T on each release folder, before bin was cleaned)."""
    if foreign_before(world, plan):
        return foreign_before(world, plan)
    if world.find(TOOL) is None:
        world.make(TOOL, "BA", "dir")
    for kind, path, args in plan:
        if kind == "root" or kind == "release":
            if world.find(below(path)) is None:
                world.make(below(path), "BA", "dir")
            world.set_own_list(below(path), args)
            if kind == "release":
                world.icacls(below(path), "/setowner *S-1-5-32-544 /T /C /L")
    known_bin = {p for p in RELEASE_FILES + list(written_paths(plan)) if p.startswith("bin\\")}
    for path in list(entries_below(world, below("bin"))):
        node = world.find(path)
        if node is not None and node.kind != "dir" and path[len(TOOL) + 1:] not in known_bin and "\\" not in path[len(below("bin")) + 1:]:
            remove_name(world, path, clear_readonly=True)
    own_written(world, plan, clear_readonly=True)
    finish(world, keep_templates(world))
    return []


def install(world, plan):
    """The installer's section with the plan as it applies it (installer/praktikon.nsi). Returns
    what it refused the folder for (then it changed nothing)."""
    refused = foreign(world, plan)
    if refused:
        return refused
    if world.find(TOOL) is not None and record(world) is None:
        # Not the installer's: it holds only the tool's empty folders (foreign), each held open
        # exclusively first, then deleted; one a user holds open cannot be, and nothing is deleted.
        held = sorted(p[len(TOOL) + 1:] for p in [TOOL] + list(entries_below(world, TOOL)) if world.find(p) in world.held)
        if held:
            return held
        remove_tree(world, TOOL)
    for kind, path, args in plan:
        if kind in ("root", "release"):
            if world.find(below(path)) is None:
                world.make_with_list(below(path), args)
            world.set_own_list(below(path), args)
    # bin cleaned first: what is neither the release's nor written by the program goes, folders too.
    written = written_paths(plan)
    known_bin = {p for p in RELEASE_FILES + list(written) if p.startswith("bin\\")}
    for name in list(world.find(below("bin")).entries):
        if "bin\\" + name not in known_bin:
            remove_tree(world, below("bin\\" + name))
    # Then every entry of the release's folders, checked one at a time: a link or a hard link goes as
    # a name, anything else gets the administrators' owner and list.
    for kind, path, args in plan:
        if kind != "content":
            continue
        for entry in list(entries_below(world, below(path))):
            node = world.find(entry)
            if node is None or entry[len(TOOL) + 1:] in written:
                continue
            if node.kind == "link" or node.kind == "file" and link_count(world, node) > 1:
                remove_name(world, entry, clear_readonly=False)
            else:
                world.set_own_list(entry, args if node.kind == "file" else dict(
                    (p, a) for k, p, a in plan if k == "release")[path])
    own_written(world, plan, clear_readonly=False, with_list=True)
    finish(world, keep_templates(world))
    return []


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
    world.registry["installation"] = world.find(TOOL)


# The plan of the version before this one, as an earlier installation applied it.
EARLIER = [("folder", f, "/grant:r *S-1-5-32-545:(OI)(CI)M") for f in ("eol", "cnf.ahi")] + [
    ("file", "bin\\Praktikon.cnf", "/grant:r *S-1-5-32-545:W"),
    ("root", "", "/inheritance:r /grant:r *S-1-5-32-544:(OI)(CI)F *S-1-5-18:(OI)(CI)F *S-1-5-32-545:(OI)(CI)RX")]
# The first version's: users changed all of the tool's folder.
OLDEST = [("root", "", "/grant:r *S-1-5-32-545:(OI)(CI)M")]


def plant(world):
    """What a user does in the folders they may write: hard links to the coder's files, and a
    junction to the coder's folder."""
    world.link(below("eol\\sondix.exe"), "Sondix\\bin\\sondix.exe")
    world.link(below("cnf.ahi\\station.cnf"), "Sondix\\bin\\station.cnf")
    world.make(below("cnf.ahi\\coder"), "U", "link", target="Sondix\\bin")


def plant_in_bin(world):
    """What a user leaves where they may write all of the tool's folder: a folder for library
    redirection, hard links to the system's files (one read-only), and a template of theirs."""
    world.make(below("bin\\praktikon.exe.local\\comctl32.dll"), "U", "file")
    world.link(below("bin\\Praktikon.cnf"), "Windows\\hosts")
    world.link(below("bin\\x.dll"), "Windows\\notes.txt")
    if world.find(below("doc")) is None:
        world.make(below("doc"), "U", "dir")
    world.link(below("doc\\hosts.html"), "Windows\\hosts")
    world.make(below("data\\testt1.zip"), "U", "file").content = "user's"


def snapshot(node):
    return copy.deepcopy((node.sd.owner, node.sd.protected, node.sd.explicit, node.sd.inherited, node.readonly))


def problems(world, plan, outside_before):
    """What an ordinary user could change that they must not, and what the program could not do."""
    found = []
    for path, (before, granted) in outside_before.items():
        if snapshot(world.find(path)) != before:
            found.append(f"{path}, outside the tool's folder, has another list, owner or attribute")
        if rights(world.find(path), USER) & CHANGE & ~granted:
            found.append(f"users may change {path}, outside the tool's folder")
    # A library in bin, or a folder that redirects the program's libraries, would be loaded by the
    # program of whoever starts it.
    known_bin = {p for p in RELEASE_FILES + list(written_paths(plan)) if p.startswith("bin\\")}
    for name in world.find(below("bin")).entries:
        if "bin\\" + name not in known_bin:
            found.append(f"bin holds {name}, neither the release's nor the program's")
    folders = {below(p) for k, p, _ in plan if k == "folder"}
    for path, node in [(TOOL, world.find(TOOL))] + [(TOOL + "\\" + p, n) for p, n in world.names(world.find(TOOL))]:
        inside_written = any(path.startswith(f + "\\") for f in folders)
        if inside_written:
            continue  # the users' own examples and staged settings
        entry, granted, _ = world.opened.get(id(node), (None, 0, None))
        if node.kind == "dir" and entry is node and granted & (WRITE_DAC | WRITE_OWNER | DELETE):
            found.append(f"a handle a user opened on {path} before its list was set keeps {granted & (WRITE_DAC | WRITE_OWNER | DELETE):#x}")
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
    # What one user makes in a written folder they change and delete again, but its list they
    # cannot change: the next user's run replaces and deletes it.
    for folder in sorted(folders):
        if ~rights(world.find(folder), USER) & (ADD_FILE | ADD_SUBDIR):
            continue  # (told above)
        made = world.make(folder + "\\made.kn", "U", "file")
        sub = world.make(folder + "\\made", "U", "dir")
        inner = world.make(folder + "\\made\\inner.kn", "U", "file")
        for node in (made, sub, inner):
            if ~rights(node, USER) & (MODIFY & ~READ_CONTROL):
                found.append(f"users may not change or delete what they made in {folder}")
            if rights(node, USER) & (WRITE_DAC | WRITE_OWNER):
                found.append(f"the maker may change the access list of what they made in {folder}")
            if ~rights(node, OTHER_USER) & (DELETE | WRITE_DATA | LIST):
                found.append(f"another user may not replace or delete what one made in {folder}")
        # A user may give a file a protected list of their own as they create it (its security
        # attributes): the inherited entries, OWNER RIGHTS too, are then not there. Another user's
        # run must still delete it, or replace it (a deletion, then a new file).
        for path in (folder + "\\locked.kn", folder + "\\made\\locked.kn"):
            locked = world.make(path, "U", "file")
            locked.sd.explicit, locked.sd.protected, locked.sd.inherited = [("U", FULL, frozenset())], True, []
            parent = world.find(path.rpartition("\\")[0])
            if not (rights(locked, OTHER_USER) & DELETE or rights(parent, OTHER_USER) & DELETE_CHILD):
                found.append(f"another user's run may not delete or replace a file one made with a list of their own in {folder}")
        world.remove(folder + "\\made.kn")
        world.remove(folder + "\\locked.kn")
        world.remove(folder + "\\made")
    return found


def outside(world):
    """What lies outside the tool's folder: each entry's descriptor and attribute, and what users
    may do to it already."""
    return {p: (snapshot(n), rights(n, USER)) for p, n in world.names() if not (p + "\\").startswith(TOOL + "\\")}


def run(name, world, plan, installer=install, refused=()):
    """One case: the installer on WORLD, which must refuse the folder naming REFUSED (and change
    nothing), or take it over with no problem."""
    before = outside(world)
    tool_before = {p: snapshot(n) for p, n in world.names() if (p + "\\").startswith(TOOL + "\\")}
    # (What the set-up made as an administrator is an earlier installation's: taken over as it is.)
    world.opened = {k: v for k, v in world.opened.items() if v[2] != "BA"}
    said = installer(world, plan)
    if refused:
        found = [] if said == sorted(refused) else [f"refused {said}, not {sorted(refused)}"]
        tool_after = {p: snapshot(n) for p, n in world.names() if (p + "\\").startswith(TOOL + "\\")}
        if tool_after != tool_before:
            found.append("a refused installation changed the tool's folder")
    else:
        found = [f"refused the folder for {said}"] if said else problems(world, plan, before)
    return [f"{name}: {p}" for p in dict.fromkeys(found)]


def fresh(world):
    pass


def update(world):
    """An update over the version before, after users made hard links and a junction; a template
    an instructor put in data while users could change the whole folder: theirs."""
    install_earlier(world, EARLIER)
    plant(world)
    world.make(below("data\\station.zip"), "BA", "file").sd.owner = "U"


def update_over_planted_bin(world):
    """An update of an installation made while users could change all of the tool's folder, which
    they did (plant_in_bin): its template of theirs is kept, and theirs no longer."""
    install_earlier(world, OLDEST)
    world.remove(below("data\\testt1.zip"))
    plant_in_bin(world)


def users_empty_folders(world):
    """A folder a user made before the installation, with an empty bin and empty written folders."""
    for path in ("bin", "eol", "cnf.ahi"):
        world.make(below(path), "U", "dir")


def users_empty_folders_one_held(world):
    """The same, with the user holding bin open (a handle they may have opened whenever)."""
    users_empty_folders(world)
    world.held.add(world.find(below("bin")))


def users_folder_with_links(world):
    users_empty_folders(world)
    plant(world)


def users_folder_with_a_template(world):
    world.make(below("bin"), "U", "dir")
    world.make(below("data\\testt1.zip"), "U", "file").content = "user's"


def users_folder_passing_for_an_installation(world):
    world.make(below("bin\\praktikon.exe"), "U", "file")
    plant_in_bin(world)


def old_entry_for_a_users_folder(world):
    """The uninstall entry of the version before this one (its folder by path alone) naming a folder
    a user made to pass for an installation."""
    users_folder_passing_for_an_installation(world)
    world.registry["old entry"] = TOOL


def update_by_old_entry(world):
    """An installation whose entry the version before wrote: the administrators' own."""
    install_earlier(world, EARLIER)
    del world.registry["installation"]
    world.registry["old entry"] = TOOL


def left_by_a_removal(world):
    """What a removal that kept the user's data left: the instructor's template, recorded as it was."""
    install(world, read_plan(sys.argv[1]))
    world.find(below("data\\testt1.zip")).content = "instructor's"
    for path in RELEASE_FILES:
        if path != "data\\testt1.zip":
            world.remove(below(path))
    world.registry = {"left": {"folder": world.find(TOOL), "templates": {"data\\testt1.zip": "instructor's"}}}


def left_and_changed_since(world):
    left_by_a_removal(world)
    world.find(below("data\\testt1.zip")).content = "someone's"


# Each case: how its world is made, and what the installer must refuse the folder for (nothing: it
# takes the folder over). NEW_CASES are also run through the installer before this one, which
# each must find wrong.
CASES = [
    ("fresh install", fresh, ()),
    ("update", update, ()),
    ("update over a bin users planted in", update_over_planted_bin, ()),
    ("user's empty folders", users_empty_folders, ()),
    ("user's empty folders, bin held open", users_empty_folders_one_held, ("bin",)),
    ("user's folder with links", users_folder_with_links, ("cnf.ahi\\coder", "cnf.ahi\\station.cnf", "eol\\sondix.exe")),
    ("user's folder with a template", users_folder_with_a_template, ("data\\testt1.zip",)),
    ("user's folder passing for an installation", users_folder_passing_for_an_installation,
     ("bin\\praktikon.exe", "bin\\praktikon.exe.local", "bin\\Praktikon.cnf", "bin\\x.dll", "data\\testt1.zip",
      "doc\\hosts.html")),
    ("old entry naming a user's folder", old_entry_for_a_users_folder,
     ("bin\\praktikon.exe", "bin\\praktikon.exe.local", "bin\\Praktikon.cnf", "bin\\x.dll", "data\\testt1.zip",
      "doc\\hosts.html")),
    ("update of an installation with an old entry", update_by_old_entry, ()),
    ("over what a removal left", left_by_a_removal, ()),
    ("over what a removal left, changed since", left_and_changed_since, ("data\\testt1.zip",)),
]
NEW_CASES = ("update over a bin users planted in", "user's folder with a template",
             "user's folder passing for an installation")
# The written folders' list before the OWNER RIGHTS entry: the maker of a file could change its list.
WRITTEN_FOLDER_BEFORE = "O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;;0x1201bf;;;BU)(A;OICIIO;0x1301bf;;;BU)"
# And with it, but without FILE_DELETE_CHILD: a file made with its maker's own list stayed.
WRITTEN_FOLDER_NO_DELETE_CHILD = WRITTEN_FOLDER_BEFORE + "(A;OICIIO;0x1301bf;;;OW)"


# The removal's own folder, from which it starts its second stage: its list is defined in the
# installer's source, not in the plan.
REMOVAL_NSH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "installer", "removal.nsh")


def removal_folder_problems():
    """The removal folder's list (REMOVAL_FOLDER_LIST): protected, only the administrators and the
    system; a folder made with it where every user may create (as C:\\Windows\\Temp), and a file made
    in it, give users nothing."""
    with open(REMOVAL_NSH, encoding="utf-8") as f:
        m = re.search(r'^!define REMOVAL_FOLDER_LIST "([^"]*)"', f.read(), re.M)
    if not m:
        return ["no REMOVAL_FOLDER_LIST in removal.nsh"]
    # (No owner in it: the folder's is its maker, the administrator or the system removing the tool.)
    _, protected, aces = parse_sddl("O:BA" + m.group(1))
    found = [] if protected else [f"the removal folder's list {m.group(1)} is not protected"]
    found += [f"the removal folder's list grants {sid}" for sid in sorted({a[0] for a in aces} - {"BA", "SY"})]
    world = World()
    world.make_with_list("Temp", "O:BA" + m.group(1))
    made = world.make("Temp\\remove.exe", "BA", "file")
    for path, node in (("the removal folder", world.find("Temp")), ("what is made in it", made)):
        if rights(node, USER):
            found.append(f"users hold {rights(node, USER):#x} on {path}")
    return found


def main():
    plan = read_plan(sys.argv[1])
    assert plan, f"no entries in {sys.argv[1]}"
    found = []
    for name, make, refused in CASES:
        world = World()
        make(world)
        found += run(name, world, plan, refused=refused)
    # The model tells a wrong installer: the one before this one, on each new case.
    for name, make, _ in CASES:
        if name in NEW_CASES:
            world = World()
            make(world)
            said = run(name, world, plan, installer=install_before)
            if not said:
                found.append(f"the model finds nothing wrong with the installer before on '{name}'")
            for line in said:
                print("  before:", line)
    # And a wrong plan: the earlier version's, applied again over hard links, grants users the
    # coder's program; the written folders' list without OWNER RIGHTS leaves the maker WRITE_DAC.
    world = World()
    install_earlier(world, EARLIER)
    plant(world)
    before = outside(world)
    install_earlier(world, EARLIER)
    if "users may change Sondix\\bin\\sondix.exe, outside the tool's folder" not in problems(world, EARLIER, before):
        found.append("the model finds nothing wrong with granting through a hard link")
    old_plan = [(k, p, WRITTEN_FOLDER_BEFORE if k == "folder" else a) for k, p, a in plan]
    said = run("fresh install", World(), old_plan)
    if not any("the maker may change the access list" in line for line in said):
        found.append("the model finds nothing wrong with a maker who may change the list")
    print("  before:", said[0] if said else "nothing")
    old_plan = [(k, p, WRITTEN_FOLDER_NO_DELETE_CHILD if k == "folder" else a) for k, p, a in plan]
    said = run("fresh install", World(), old_plan)
    if not any("may not delete or replace a file one made with a list of their own" in line for line in said):
        found.append("the model finds nothing wrong with a file its maker closed to the others")
    print("  before:", said[0] if said else "nothing")
    found += removal_folder_problems()
    for p in found:
        print("FAIL:", p)
    print(f"rights model: {len(plan)} entries, {len(CASES)} cases, {'failed' if found else 'passed'}")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
