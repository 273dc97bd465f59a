// The confined tree on its own: folders made only as folders of its own, files replaced rather
// than written through, deletions that never enter a link, and paths that leave the root.
#include "files/ConfinedTree.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cerrno>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>

#ifdef _WIN32
#include <windows.h>

#include "util/WideText_win32.h"
#else
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "TestSupport.h"
#include "files/Files.h"
#include "files/Links.h"
#include "util/Paths.h"
#include "util/SystemError.h"

namespace pk {
namespace {

namespace fs = std::filesystem;
constexpr char d = kPathDelim;

// A refusal: `statement` raises `type` (or one derived from it) whose message starts with
// `start`.
#define EXPECT_REFUSAL(statement, type, start)                                        \
  do {                                                                                \
    try {                                                                             \
      statement;                                                                      \
      ADD_FAILURE() << "no " #type " from " #statement;                               \
    } catch (const type& e) {                                                         \
      EXPECT_TRUE(std::string(e.what()).starts_with(start))                           \
          << "expected a start of \"" << (start) << "\", got \"" << e.what() << "\""; \
    }                                                                                 \
  } while (0)

// A layout made at a name for a table's row: what it is, and how; a reason to skip, or "".
struct MadeAt {
  const char* name;
  std::function<std::string(const std::string& at)> make;
};

class ConfinedTreeTest : public test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    root = Path() + "tree" + d;
    test::ForceDirs(root);
    elsewhere = Write("elsewhere" + std::string(1, d) + "file.txt", "not ours");
    tree = std::make_unique<ConfinedTree>(root);
  }
  void TearDown() override {
    tree.reset();
    ConfinedTree::AfterResolve() = nullptr;
    TempDirTest::TearDown();
  }
  std::string Elsewhere() const { return Path() + "elsewhere"; }

  std::string root, elsewhere;
  std::unique_ptr<ConfinedTree> tree;
};

TEST_F(ConfinedTreeTest, ForceDirsMakesTheChainAndStopsSilently) {
  tree->ForceDirs(root + "a" + d);
  tree->ForceDirs(root + "a" + d + "b" + d + "c" + d);
  EXPECT_TRUE(DirExists(root + "a" + d + "b" + d + "c"));
  tree->ForceDirs(root + "x" + d + "y");  // without a trailing separator the last part is a folder too
  EXPECT_TRUE(DirExists(root + "x" + d + "y"));
  Write("tree" + std::string(1, d) + "file", "x");
  tree->ForceDirs(root + "file" + d + "sub" + d);  // under a file: nothing, and no report
  EXPECT_FALSE(DirExists(root + "file" + d + "sub"));
  tree->ForceDirs(Path() + "beside" + d);  // outside the root: nothing either
  EXPECT_FALSE(DirExists(Path() + "beside"));
  EXPECT_THROW(tree->MakeFolders(root + "file" + d + "sub"), FileError);
}

TEST_F(ConfinedTreeTest, PathsThatLeaveTheRootAreRefused) {
  for (const std::string& path : {Path() + "beside.txt", root + ".." + d + "beside.txt",
                                  root + "a" + d + ".." + d + ".." + d + "beside.txt", std::string("relative.txt")}) {
    SCOPED_TRACE(path);
    EXPECT_REFUSAL(tree->WriteFile(path, "x"), ConfinementError, path + CR + "находится вне папки программы");
  }
  EXPECT_FALSE(FileExists(Path() + "beside.txt"));
  // The root itself names no file: a save there fails.
  EXPECT_FALSE(tree->SaveFile(root, "x", ""));
  // A "." part is inside, and refused for what it is: an entry's name that is no plain name.
  const std::string dotted = root + "01.03.2024-10.00.tu" + d + "." + d + "x";
  try {
    tree->WriteFile(dotted, "x");
    ADD_FAILURE() << "written";
  } catch (const ConfinementError& e) {
    EXPECT_EQ(std::string(e.what()),
              dotted + CR + "содержит в пути часть \".\": такой путь программа не записывает и не читает.");
  }
  EXPECT_TRUE(tree->Contains(root + "a"));
  EXPECT_TRUE(tree->Contains(WithoutTrailingDelim(root)));
  EXPECT_FALSE(tree->Contains(Path() + "tree2" + d + "a"));
  const ConfinedTree bare(WithoutTrailingDelim(root));  // opened without the separator: the same tree
  EXPECT_EQ(bare.Root(), root);
  EXPECT_FALSE(bare.Contains(Path() + "tree2" + d + "a"));
}

// A link, a hard link or a dangling link at a file's place is replaced by the new file; its
// target keeps its bytes, and no temporary is left behind.
TEST_F(ConfinedTreeTest, AWriteReplacesWhatStandsAtTheNameAndNeverWritesThroughIt) {
  const MadeAt cases[] = {
      {"symbolic link", [&](const std::string& at) { return test::MakeSymlink(at, elsewhere, false); }},
      {"hard link", [&](const std::string& at) { return test::MakeHardLink(at, elsewhere); }},
      {"dangling link", [&](const std::string& at) { return test::MakeSymlink(at, Path() + "gone.txt", false); }},
      {"plain file",
       [&](const std::string& at) {
         test::WriteFileBytes(at, "old");
         return std::string();
       }},
  };
  int n = 0;
  for (const MadeAt& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string at = root + "f" + std::to_string(++n) + ".cnf";
    const std::string why = c.make(at);
    if (!why.empty()) {
      std::cout << "[ SKIPPED  ] " << c.name << ": " << why << "\n";
      continue;
    }
    tree->WriteFile(at, "new bytes");
    EXPECT_EQ(ReadFileBytes(at), "new bytes");
    EXPECT_FALSE(IsLink(at));
    EXPECT_EQ(HardLinkCount(at), 1u);
    EXPECT_EQ(ReadFileBytes(elsewhere), "not ours");
    EXPECT_FALSE(FileExists(Path() + "gone.txt"));
  }
  for (const auto& e : fs::directory_iterator(FsPath(root)))
    EXPECT_EQ(PathText(e.path().filename()).find(".~"), std::string::npos) << PathText(e.path());
}

// A folder on the way that is a link (of any kind) refuses the write, naming the link and
// its target; nothing is written behind it.
TEST_F(ConfinedTreeTest, ALinkOnTheWayRefusesTheWrite) {
  const MadeAt cases[] = {
      {"folder link", [&](const std::string& at) { return test::MakeSymlink(at, Elsewhere(), true); }},
      {"junction", [&](const std::string& at) { return test::MakeJunction(at, Elsewhere()); }},
      {"dangling folder link", [&](const std::string& at) { return test::MakeSymlink(at, Path() + "gone", true); }},
  };
  int n = 0;
  for (const MadeAt& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string at = root + "out" + std::to_string(++n);
    const std::string why = c.make(at);
    if (!why.empty()) {
      std::cout << "[ SKIPPED  ] " << c.name << ": " << why << "\n";
      continue;
    }
    for (const std::string& path : {at + d + "file.txt", at + d + "deeper" + d + "file.txt"}) {
      tree->ForceDirs(ParentPart(path));
      EXPECT_REFUSAL(tree->WriteFile(path, "x"), ConfinementError, at + "\rявляется ссылкой на ");
    }
    EXPECT_EQ(ReadFileBytes(elsewhere), "not ours");
    EXPECT_EQ(std::distance(fs::recursive_directory_iterator(FsPath(Elsewhere())), {}), 1);
    EXPECT_FALSE(fs::exists(FsPath(Path() + "gone")));
    EXPECT_FALSE(tree->DeleteContents(at + d));
  }
}

// A folder swapped for a link after the tree resolved it: the write goes on in the folder the
// tree holds (POSIX), or is refused when the held folder is no longer where it was reached
// (Windows); never does it go through the link now standing at the folder's name.
TEST_F(ConfinedTreeTest, AFolderSwappedForALinkBetweenTwoStepsIsNotFollowed) {
  const std::string out = root + "out";
  tree->MakeFolders(out);
  bool swapped = false;
  std::string why;
  ConfinedTree::AfterResolve() = [&](const std::string& folder) {
    if (swapped || folder != out) return;
    swapped = true;
    fs::rename(FsPath(out), FsPath(root + "moved"));
    why = test::MakeSymlink(out, Elsewhere(), true);
  };
  bool written = true;
  try {
    tree->WriteFile(out + d + "written.txt", "ours");
  } catch (const FileError&) {
    written = false;
  }
  ConfinedTree::AfterResolve() = nullptr;
  ASSERT_TRUE(swapped);
  if (!why.empty()) GTEST_SKIP() << why;
#ifndef _WIN32
  EXPECT_TRUE(written);
#endif
  if (written) {
    EXPECT_EQ(ReadFileBytes(root + "moved" + d + "written.txt"), "ours");
  }
  EXPECT_FALSE(FileExists(Elsewhere() + d + "written.txt"));
  EXPECT_EQ(ReadFileBytes(elsewhere), "not ours");
}

// Deleting walks the tree: links at any depth go as links, and what they lead to stays.
TEST_F(ConfinedTreeTest, DeletionRemovesLinksAsLinksAndEntersNone) {
  const std::string out = root + "out" + d;
  test::WriteFileBytes(out + "a.txt", "a");
  test::WriteFileBytes(out + "sub" + d + "b.txt", "b");
  const std::string links[] = {out + "sub" + d + "folder-link", out + "junction", out + "file-link",
                               out + "second-name"};
  std::string skipped;
  for (const auto& [at, why] :
       std::vector<std::pair<std::string, std::string>>{{links[0], test::MakeSymlink(links[0], Elsewhere(), true)},
                                                        {links[1], test::MakeJunction(links[1], Elsewhere())},
                                                        {links[2], test::MakeSymlink(links[2], elsewhere, false)},
                                                        {links[3], test::MakeHardLink(links[3], elsewhere)}})
    if (!why.empty()) skipped += at + ": " + why + "; ";
  const bool removable = test::FolderLinksRemovable(Path());
  EXPECT_EQ(tree->DeleteContents(out), removable);
  EXPECT_EQ(ReadFileBytes(elsewhere), "not ours");
  EXPECT_EQ(std::distance(fs::recursive_directory_iterator(FsPath(Elsewhere())), {}), 1);
  EXPECT_TRUE(DirExists(out));
  if (removable) {
    EXPECT_TRUE(fs::is_empty(FsPath(out)));
  }
  EXPECT_TRUE(tree->DeleteContents(root + "missing" + d));
  if (!skipped.empty()) std::cout << "[ SKIPPED  ] " << skipped << "\n";
}

// Whether a folder holds anything counts every name, hidden ones and dangling links included,
// and never looks through a link: a link to a full folder is no folder of the tree's own.
TEST_F(ConfinedTreeTest, AFolderHoldsAnythingByItsOwnNames) {
  const std::string full = Elsewhere() + d;
  struct Case {
    const char* name;
    std::function<std::string(const std::string&)> make;  // fills the folder; a reason to skip
    bool holds;
  };
  const Case cases[] = {
      {"missing", [](const std::string&) { return std::string(); }, false},
      {"empty", [](const std::string& f) { return test::ForceDirs(f), std::string(); }, false},
      {"a file", [](const std::string& f) { return test::WriteFileBytes(f + "a.txt", "a"), std::string(); }, true},
      {"a hidden file", [](const std::string& f) { return test::WriteFileBytes(f + ".x", ""), std::string(); }, true},
      {"an empty subfolder", [](const std::string& f) { return test::ForceDirs(f + "2024" + d), std::string(); }, true},
      {"a dangling link",
       [this](const std::string& f) {
         return test::ForceDirs(f), test::MakeSymlink(f + "gone", Path() + "gone", false);
       },
       true},
      {"itself a link to a full folder",
       [&](const std::string& f) { return test::MakeSymlink(f.substr(0, f.size() - 1), full, true); }, false},
  };
  int n = 0;
  std::string skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = root + "out" + std::to_string(n++) + d;
    const std::string why = c.make(folder);
    if (!why.empty()) {
      skipped += std::string(c.name) + ": " + why + "; ";
      continue;
    }
    EXPECT_EQ(tree->HoldsAnything(folder), c.holds);
  }
  if (!skipped.empty()) std::cout << "[ SKIPPED  ] " << skipped << "\n";
}

// A protected folder (the coder's) is never written into, wherever it turns up in the tree.
#ifndef _WIN32
// A folder that is there but cannot be entered tells nothing of what it holds, and nothing is
// taken for missing because of it: a look beneath it is Unknown with the system's reason, a write
// there is refused, it may hold anything, the count of what a clearing left names it, and it
// cannot be protected (a missing folder can: nothing reaches it).
TEST_F(ConfinedTreeTest, AFolderThatCannotBeEnteredIsNoAbsence) {
  const std::string shut = root + "shut";
  Write("tree/shut/earlier.KN", "earlier");
  test::ForceDirs(shut + d + "inner");
  fs::permissions(FsPath(Path()), fs::perms::all);
  fs::permissions(FsPath(root), fs::perms::all);
  fs::permissions(FsPath(shut), fs::perms::none);
  std::string why;
  const std::optional<bool> told = test::RunUnprivileged(
      [&] {
        const ConfinedTree t(root);
        int error = 0;
        std::vector<std::string> first;
        bool refused = false;
        try {
          t.WriteFile(shut + d + "earlier.KN", "new");
        } catch (const FileError&) {
          refused = true;
        }
        bool unprotected = false;
        try {
          ConfinedTree(root).Protect(shut + d + "inner");
        } catch (const FileError&) {
          unprotected = true;
        }
        ConfinedTree(root).Protect(root + "missing");
        return t.Inspect(shut + d + "earlier.KN", &error) == TreeEntry::Unknown && error == EACCES && refused &&
               unprotected && t.HoldsAnything(shut) && t.LeftWithin(root, first, 3) == 1 &&
               first == std::vector<std::string>{shut};
      },
      why);
  fs::permissions(FsPath(shut), fs::perms::owner_all);
  if (!told) GTEST_SKIP() << why;
  EXPECT_TRUE(*told);
  EXPECT_EQ(Read("tree/shut/earlier.KN"), "earlier");
}
#endif

TEST_F(ConfinedTreeTest, AProtectedFolderIsNeverWritten) {
  const std::string coder = Path() + "coder";
  const std::string original = Write("coder" + std::string(1, d) + "station.cnf", "original");
  const ConfinedTree wide(Path());
  ConfinedTree widened(Path());
  widened.Protect(coder);
  EXPECT_THROW(widened.WriteFile(coder + d + "station.cnf", "x"), ConfinementError);
  EXPECT_THROW(widened.WriteFile(coder + d + "new.cnf", "x"), ConfinementError);
  EXPECT_FALSE(widened.DeleteContents(coder + d));
  EXPECT_EQ(ReadFileBytes(original), "original");
  EXPECT_FALSE(FileExists(coder + d + "new.cnf"));
  wide.WriteFile(Path() + "free.txt", "x");  // the same tree unprotected writes as usual
  EXPECT_EQ(Read("free.txt"), "x");
}

// The protected folder is checked at every folder entered, the root included: a tree opened on
// the coder's folder itself writes nothing beneath it, and a clearing above it leaves it whole.
TEST_F(ConfinedTreeTest, TheProtectedFolderStopsEveryWalkThatEntersIt) {
  const std::string coder = Path() + "coder" + d;
  const std::string original = Write("coder" + std::string(1, d) + "eol" + d + "keep.txt", "original");
  ConfinedTree onCoder(coder);
  onCoder.Protect(coder);
  EXPECT_THROW(onCoder.WriteFile(coder + "eol" + d + "new.txt", "x"), ConfinementError);
  EXPECT_THROW(onCoder.WriteFile(coder + "new.txt", "x"), ConfinementError);
  EXPECT_THROW(onCoder.MakeFolders(coder + "cnf.alo"), ConfinementError);
  EXPECT_FALSE(onCoder.DeleteContents(coder + "eol" + d));
  EXPECT_FALSE(onCoder.DeleteContents(coder));
  ConfinedTree above(Path());
  above.Protect(coder);
  Write("other" + std::string(1, d) + "old.txt", "old");
  EXPECT_FALSE(above.DeleteContents(Path()));  // all but the protected folder goes
  EXPECT_EQ(ReadFileBytes(original), "original");
  EXPECT_FALSE(FileExists(Path() + "other" + d + "old.txt"));
  EXPECT_FALSE(FileExists(coder + "new.txt"));
  EXPECT_FALSE(DirExists(coder + "cnf.alo"));
}

// Reads go through the same walk: only a regular file of the tree's own is read, bounded, and
// whatever stands at the name is never followed or waited for.
TEST_F(ConfinedTreeTest, ReadsTakeOnlyARegularFileOfTheTreesOwn) {
  const std::string sub = root + "sub" + d;
  Write("tree" + std::string(1, d) + "sub" + d + "plain.cnf", "0123456789");
  test::ForceDirs(sub + "folder.cnf");
  struct Case {
    const char* name;
    std::function<std::string()> make;  // why it cannot be made here, or ""
    const char* refusal;                // the message's start after the path; "" for a read
  };
  const Case cases[] = {
      {"plain.cnf", [] { return std::string(); }, ""},
      {"link.cnf", [&] { return test::MakeSymlink(sub + "link.cnf", elsewhere, false); }, "\rявляется ссылкой на "},
      {"folder.cnf", [] { return std::string(); }, "Не удаётся открыть файл"},
      {"missing.cnf", [] { return std::string(); }, "Не удаётся открыть файл"},
#ifndef _WIN32
      {"fifo.cnf",
       [&] { return mkfifo((sub + "fifo.cnf").c_str(), 0600) == 0 ? std::string() : std::string("no FIFO here"); },
       "\rне является обычным файлом"},
#endif
  };
  std::string skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (const std::string why = c.make(); !why.empty()) {
      skipped += std::string(c.name) + ": " + why + "; ";
      continue;
    }
    const std::string path = sub + c.name;
    const auto start = std::chrono::steady_clock::now();
    try {
      EXPECT_EQ(tree->ReadFile(path, 10), "0123456789");
      EXPECT_EQ(tree->ReadStart(path, 4), "0123");
      EXPECT_STREQ(c.refusal, "");
    } catch (const FileError& e) {
      const std::string text = e.what();
      EXPECT_TRUE(text.starts_with(path + c.refusal) || text.starts_with(std::string(c.refusal) + " \"" + path))
          << text;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  }
  // One byte more than the bound refuses the whole file; a start is cut at its count.
  try {
    tree->ReadFile(sub + "plain.cnf", 9);
    ADD_FAILURE() << "read beyond the bound";
  } catch (const FileError& e) {
    EXPECT_EQ(std::string(e.what()), sub + "plain.cnf" + CR + "длиннее 9 байт: файл такого размера не читается.");
  }
  EXPECT_EQ(tree->ReadStart(sub + "plain.cnf", 64), "0123456789");
  // A folder on the way that is a link is not followed for a read either.
  if (test::MakeSymlink(root + "via", Elsewhere(), true).empty()) {
    EXPECT_THROW(tree->ReadFile(root + "via" + d + "file.txt", 100), ConfinementError);
  }
  if (!skipped.empty()) std::cout << "[ SKIPPED  ] " << skipped << "\n";
}

// Only the start of a huge file is read: a 2 GiB hole costs what its first bytes cost.
TEST_F(ConfinedTreeTest, TheStartOfAHugeFileIsReadAlone) {
  const std::string huge = root + "huge.grh";
  {
    std::ofstream out(FsPath(huge), std::ios::binary);
    out << "156.0 ";
  }
  std::error_code ec;
  std::filesystem::resize_file(FsPath(huge), 2ull << 30, ec);
  if (ec) GTEST_SKIP() << "no 2 GiB file here: " << ec.message();
  const auto start = std::chrono::steady_clock::now();
  const std::string text = tree->ReadStart(huge, 4096);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  EXPECT_EQ(text.size(), 4096u);
  EXPECT_EQ(text.substr(0, 6), "156.0 ");
  EXPECT_THROW(tree->ReadFile(huge, 1u << 20), FileError);
}

// Every operation of the tree against every layout that may stand at a name, each pair in a tree
// of its own. A row says what each operation does there: Ok, a FileError (File) or a
// ConfinementError (Link, Barrier); a false or a true. Whatever an operation refuses leaves what
// stood at the name, and nothing outside the tree changes.
enum class Outcome { Ok, File, Link, Barrier };
struct Layout {
  const char* name;
  // Makes the layout at `at` (its target, when it has one, is `out`); a reason to skip, or "".
  std::function<std::string(ConfinedTree& tree, const std::string& at, const std::string& out)> make;
  Outcome write, writeBeneath, makeFolders, read;
  bool save, deleteContents, removeLink, removeLinksWithin, holds;
  size_t temporariesRemoved;
};

std::string NoReason() { return std::string(); }

// A folder of the tree's own holding a file, a stale temporary, a link and a sub-folder with a
// link of its own.
std::string FullFolder(const std::string& at, const std::string& out) {
  const std::string f = at + d;
  test::WriteFileBytes(f + "a.txt", "a");
  test::WriteFileBytes(f + ".~pk0123456789abcdef", "left by a killed run");
  test::ForceDirs(f + "sub" + d);
  const std::string why = test::MakeSymlink(f + "link", out, true);
  return why.empty() ? test::MakeSymlink(f + "sub" + d + "file-link", out + d + "file.txt", false) : why;
}

const Layout kLayouts[] = {
    // name                 write             beneath            make folders       read
    //                      save  delete  rm link  rm within  holds  temporaries
    {"missing", [](ConfinedTree&, const std::string&, const std::string&) { return NoReason(); },  //
     Outcome::Ok, Outcome::File, Outcome::Ok, Outcome::File,                                       //
     true, true, false, true, false, 0},
    {"plain file",
     [](ConfinedTree&, const std::string& at, const std::string&) {
       return test::WriteFileBytes(at, "old"), NoReason();
     },
     Outcome::Ok, Outcome::File, Outcome::File, Outcome::Ok,  //
     true, false, false, false, false, 0},
    {"folder of its own",
     [](ConfinedTree&, const std::string& at, const std::string& out) { return FullFolder(at, out); }, Outcome::File,
     Outcome::Ok, Outcome::Ok, Outcome::File,  //
     false, true, false, true, true, 1},
    {"link to a folder",
     [](ConfinedTree&, const std::string& at, const std::string& out) { return test::MakeSymlink(at, out, true); },
     Outcome::Ok, Outcome::Link, Outcome::Link, Outcome::Link,  //
     true, false, true, false, false, 0},
    {"junction",
     [](ConfinedTree&, const std::string& at, const std::string& out) { return test::MakeJunction(at, out); },
     Outcome::Ok, Outcome::Link, Outcome::Link, Outcome::Link,  //
     true, false, true, false, false, 0},
    {"dangling link",
     [](ConfinedTree&, const std::string& at, const std::string& out) {
       return test::MakeSymlink(at, out + d + "gone", false);
     },
     Outcome::Ok, Outcome::Link, Outcome::Link, Outcome::Link,  //
     true, false, true, false, false, 0},
    {"hard link",
     [](ConfinedTree&, const std::string& at, const std::string& out) {
       return test::MakeHardLink(at, out + d + "file.txt");
     },
     Outcome::Ok, Outcome::File, Outcome::File, Outcome::Ok,  //
     true, false, false, false, false, 0},
    {"protected folder",
     [](ConfinedTree& tree, const std::string& at, const std::string& out) {
       const std::string why = FullFolder(at, out);
       tree.Protect(at);
       return why;
     },
     Outcome::File, Outcome::Barrier, Outcome::Barrier, Outcome::File,  //
     false, false, false, false, false, 0},
    {"folder around the protected one",
     [](ConfinedTree& tree, const std::string& at, const std::string& out) {
       const std::string coder = at + d + "inner" + d + "coder";  // a failure one folder down
       const std::string why = FullFolder(coder, out);
       tree.Protect(coder);
       return why;
     },
     Outcome::File, Outcome::Ok, Outcome::Ok, Outcome::File,  //
     false, false, false, false, true, 0},
#ifndef _WIN32
    {"FIFO",
     [](ConfinedTree&, const std::string& at, const std::string&) {
       return mkfifo(at.c_str(), 0600) == 0 ? NoReason() : std::string("no FIFO here");
     },
     Outcome::File, Outcome::File, Outcome::File, Outcome::File,  //
     false, false, false, false, false, 0},
#endif
};

enum class Operation {
  Write,
  WriteBeneath,
  Save,
  MakeFolders,
  DeleteContents,
  RemoveLink,
  RemoveLinksWithin,
  Read,
  HoldsAnything,
  RemoveStaleTemporaries
};
constexpr Operation kOperations[] = {Operation::Write,
                                     Operation::WriteBeneath,
                                     Operation::Save,
                                     Operation::MakeFolders,
                                     Operation::DeleteContents,
                                     Operation::RemoveLink,
                                     Operation::RemoveLinksWithin,
                                     Operation::Read,
                                     Operation::HoldsAnything,
                                     Operation::RemoveStaleTemporaries};

// Wine shows a host's link as a name that resolves elsewhere without showing a link: refused
// alike on the way, but neither replaced nor removed at its name.
Layout AsSeenHere(Layout row, TreeEntry at, TreeEntry linkInside) {
  if (at == TreeEntry::Foreign) {
    row.write = Outcome::File;
    row.save = row.removeLink = false;
  }
  if (linkInside == TreeEntry::Foreign) row.deleteContents = row.removeLinksWithin = false;
  return row;
}

void ExpectOutcome(Outcome outcome, const std::function<void()>& op, const std::string& at, bool reading) {
  const std::string refusedLink = at + CR + "является ссылкой на ";
  const std::string cannot = reading ? "Не удаётся открыть файл" : "Не удаётся создать файл";
  switch (outcome) {
    case Outcome::Ok:
      EXPECT_NO_THROW(op());
      break;
    case Outcome::File:
      try {
        op();
        ADD_FAILURE() << "no FileError";
      } catch (const ConfinementError& e) {
        ADD_FAILURE() << "a ConfinementError: " << e.what();
      } catch (const FileError& e) {
        const std::string text = e.what();
        EXPECT_TRUE(text.starts_with(cannot) || text.starts_with(at + CR + "не является обычным файлом")) << text;
      }
      break;
    case Outcome::Link:
      EXPECT_REFUSAL(op(), ConfinementError, refusedLink);
      break;
    case Outcome::Barrier:
      EXPECT_REFUSAL(op(), ConfinementError, at + CR + "является папкой программы кодирования");
      break;
  }
}

TEST_F(ConfinedTreeTest, EveryOperationAgainstEveryLayout) {
  int n = 0;
  std::string skipped;
  for (const Layout& row : kLayouts) {
    for (const Operation operation : kOperations) {
      SCOPED_TRACE(std::string(row.name) + ", operation " + std::to_string(static_cast<int>(operation)));
      const std::string place = Path() + "t" + std::to_string(++n) + d;
      const std::string out = place + "out";
      const std::string inTree = place + "tree" + d;
      test::WriteFileBytes(out + d + "file.txt", "not ours");
      test::WriteFileBytes(out + d + ".~pk0123456789abcdef", "not ours");
      test::ForceDirs(inTree);
      ConfinedTree t(inTree);
      const std::string at = inTree + "at";
      if (const std::string why = row.make(t, at, out); !why.empty()) {
        skipped += std::string(row.name) + ": " + why + "; ";
        break;
      }
      const TreeEntry before = t.Inspect(at);
      const Layout layout = AsSeenHere(row, before, t.Inspect(at + d + "link"));
      bool changes = false;  // whether the operation may change what stands at the name
      switch (operation) {
        case Operation::Write: {
          const std::string rights = before == TreeEntry::File ? test::MarkRights(at) : "";
          ExpectOutcome(
              layout.write, [&] { t.WriteFile(at, "new"); }, at, false);
          changes = layout.write == Outcome::Ok;
          if (changes) {
            EXPECT_EQ(ReadFileBytes(at), "new");
            EXPECT_EQ(HardLinkCount(at), 1u);
            EXPECT_FALSE(IsLink(at));
            if (before == TreeEntry::File) {
              EXPECT_EQ(test::Rights(at), rights);  // the replaced file's, not the folder's
            }
          }
          break;
        }
        case Operation::WriteBeneath:
          ExpectOutcome(
              layout.writeBeneath, [&] { t.WriteFile(at + d + "new.txt", "new"); }, at, false);
          if (layout.writeBeneath == Outcome::Ok) {
            EXPECT_EQ(ReadFileBytes(at + d + "new.txt"), "new");
          }
          break;
        case Operation::Save: {
          changes = layout.save;
          const std::string rights = before == TreeEntry::File ? test::MarkRights(at) : "";  // carried over
          if (t.SaveFile(at, "new", before == TreeEntry::File ? "old" : "") != layout.save) {
            ADD_FAILURE() << "saved: " << !layout.save;
          } else if (layout.save) {
            EXPECT_EQ(ReadFileBytes(at), "new");
            EXPECT_EQ(HardLinkCount(at), 1u);
            EXPECT_FALSE(IsLink(at));
            if (before == TreeEntry::File) {
              EXPECT_EQ(test::Rights(at), rights);
            }
          }
          break;
        }
        case Operation::MakeFolders:
          changes = layout.makeFolders == Outcome::Ok;
          ExpectOutcome(
              layout.makeFolders, [&] { t.MakeFolders(at + d + "sub"); }, at, false);
          if (changes) {
            EXPECT_EQ(t.Inspect(at + d + "sub"), TreeEntry::Folder);
          }
          break;
        case Operation::DeleteContents:
          EXPECT_EQ(t.DeleteContents(at + d), layout.deleteContents);
          if (before == TreeEntry::Folder && layout.deleteContents) {
            EXPECT_FALSE(t.HoldsAnything(at));
          }
          break;
        case Operation::RemoveLink:
          changes = layout.removeLink;
          EXPECT_EQ(t.RemoveLink(at), layout.removeLink);
          if (layout.removeLink) {
            EXPECT_EQ(t.Inspect(at), TreeEntry::Missing);
          }
          break;
        case Operation::RemoveLinksWithin:
          EXPECT_EQ(t.RemoveLinksWithin(at), layout.removeLinksWithin);
          if (before == TreeEntry::Folder && layout.removeLinksWithin) {
            EXPECT_EQ(t.Inspect(at + d + "link"), TreeEntry::Missing);
            EXPECT_EQ(t.Inspect(at + d + "sub" + d + "file-link"), TreeEntry::Missing);
            EXPECT_EQ(t.Inspect(at + d + "sub"), TreeEntry::Folder);
            EXPECT_EQ(ReadFileBytes(at + d + "a.txt"), "a");
          }
          break;
        case Operation::Read: {
          const std::string bytes = layout.read == Outcome::Ok ? ReadFileBytes(at) : std::string();
          ExpectOutcome(
              layout.read, [&] { EXPECT_EQ(t.ReadFile(at, 100), bytes); }, at, true);
          ExpectOutcome(
              layout.read, [&] { EXPECT_EQ(t.ReadStart(at, 2), bytes.substr(0, 2)); }, at, true);
          break;
        }
        case Operation::HoldsAnything:
          EXPECT_EQ(t.HoldsAnything(at), layout.holds);
          break;
        case Operation::RemoveStaleTemporaries:
          EXPECT_EQ(t.RemoveStaleTemporaries(), layout.temporariesRemoved);
          break;
      }
      if (!changes) {
        EXPECT_EQ(t.Inspect(at), before);
      }
      EXPECT_EQ(ReadFileBytes(out + d + "file.txt"), "not ours");
      EXPECT_EQ(ReadFileBytes(out + d + ".~pk0123456789abcdef"), "not ours");
      EXPECT_EQ(std::distance(fs::directory_iterator(FsPath(out)), {}), 2);
      for (const auto& e : fs::directory_iterator(FsPath(inTree)))  // no temporary of the write left beside it
        EXPECT_EQ(PathText(e.path().filename()).find(".~"), std::string::npos) << PathText(e.path());
    }
  }
  if (!skipped.empty()) std::cout << "[ SKIPPED  ] " << skipped << "\n";
}

// Another program holding a file open, sharing nothing (Windows) or locked as a whole (POSIX).
class HeldOpen {
 public:
  explicit HeldOpen(const std::string& path) {
#ifdef _WIN32
    handle_ = CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
#else
    fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
#endif
  }
  ~HeldOpen() {
#ifdef _WIN32
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
#else
    if (fd_ >= 0) ::close(fd_);
#endif
  }
  HeldOpen(const HeldOpen&) = delete;
  HeldOpen& operator=(const HeldOpen&) = delete;
  bool Held() const {
#ifdef _WIN32
    return handle_ != INVALID_HANDLE_VALUE;
#else
    return fd_ >= 0;
#endif
  }

 private:
#ifdef _WIN32
  HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
  int fd_ = -1;
#endif
};

// The run lock is one object for the tree, whatever the tree holds and whatever happens to its
// files meanwhile: a second opening of the folder, here or in another process, by its own path
// or through a link to it, is refused while the first holds it, and takes it once it is free.
TEST_F(ConfinedTreeTest, TheRunLockIsOneForTheTreeWhateverItHolds) {
  struct Case {
    const char* name;
    std::function<void(const std::string& folder)> before;  // what the folder holds when the first run locks
    std::function<std::unique_ptr<HeldOpen>(const std::string& folder)> during;  // what happens while it holds it
    bool throughLink = false;  // the second opening goes through a link to the folder
  };
  const std::string settings = std::string("bin") + d + "Praktikon.cnf";
  const auto nothing = [](const std::string&) {};
  const auto none = [](const std::string&) { return std::unique_ptr<HeldOpen>(); };
  const auto settingsFile = [&](const std::string& folder) { test::WriteFileBytes(folder + settings, "[ARVK]\r\n"); };
  const Case cases[] = {
      {"a tree that holds nothing", nothing, none},
      {"bin without the settings file", [&](const std::string& folder) { test::ForceDirs(folder + "bin"); }, none},
      {"the settings file", settingsFile, none},
      {"the settings file made during the run", [&](const std::string& folder) { test::ForceDirs(folder + "bin"); },
       [&](const std::string& folder) {
         settingsFile(folder);
         return std::unique_ptr<HeldOpen>();
       }},
      {"the settings file held open by another program", settingsFile,
       [&](const std::string& folder) {
         auto held = std::make_unique<HeldOpen>(folder + settings);
         EXPECT_TRUE(held->Held());
         return held;
       }},
      {"the tree reached through a link", settingsFile, none, true},
  };
  int n = 0;
  std::string skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string locked = Path() + "lock" + std::to_string(++n) + d;
    test::ForceDirs(locked);
    c.before(locked);
    std::string other = locked;
    if (c.throughLink) {
      other = Path() + "link" + std::to_string(n);
      if (const std::string why = test::MakeJunction(other, WithoutTrailingDelim(locked)); !why.empty()) {
        skipped += std::string(c.name) + ": " + why + "; ";
        continue;
      }
      other += d;
    }
    auto first = std::make_unique<ConfinedTree>(locked);
    ASSERT_TRUE(first->LockForRun());
    auto held = c.during(locked);
    EXPECT_FALSE(ConfinedTree(other).LockForRun());
    std::string why;
    EXPECT_EQ(test::LockedByAnotherProcess(other, why), std::optional<bool>(false)) << why;
    first.reset();
    held.reset();
    EXPECT_EQ(test::LockedByAnotherProcess(other, why), std::optional<bool>(true)) << why;
    EXPECT_TRUE(ConfinedTree(other).LockForRun());
  }
  if (!skipped.empty()) std::cout << "[ SKIPPED  ] " << skipped << "\n";
}

// A lock that cannot be taken for a reason of the system's own (no descriptor left, an object
// name that leads nowhere) is no free tree: the refusal names the folder and the system's reason.
TEST_F(ConfinedTreeTest, ALockThatCannotBeTakenIsARefusalNamingTheReason) {
#if !defined(_WIN32) && defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "with no descriptor left the sanitizers' own checks fail (they open a pipe); "
                  "PrepareCommandTest.ALockTheSystemRefusesEndsTheRunUnstarted injects the lock's failure instead";
#endif
  const std::string folder = Path() + "locked" + d;
  test::ForceDirs(folder);
  ConfinedTree t(folder);
  int code = 0;
  std::exception_ptr thrown;
  {
    const test::RunLockBroken broken(folder);
    ASSERT_NE(broken.Error(), 0) << "the lock could not be broken here";
    code = broken.Error();
    // Looked at once the system is whole again.
    try {
      t.LockForRun();
    } catch (...) {
      thrown = std::current_exception();
    }
  }
  ASSERT_TRUE(thrown) << "no refusal";
  try {
    std::rethrow_exception(thrown);
  } catch (const FileError& e) {
    EXPECT_EQ(std::string(e.what()), "Не удаётся заблокировать папку \"" + folder + "\". " + SystemErrorText(code));
    EXPECT_EQ(e.OsError(), code);
  } catch (...) {
    ADD_FAILURE() << "no FileError";
  }
  EXPECT_TRUE(t.LockForRun());  // once the system lets it, the same tree takes it
}

#ifndef _WIN32
constexpr int kNotPermitted = 77;  // the exit status of a child that could not set its mounts up

// The exit status of `body`, run in a child process with a private mount namespace of its own
// (its mounts vanish with it); kNotPermitted where no such namespace can be made (needs root).
int InPrivateMounts(const std::function<int()>& body) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      _exit(kNotPermitted);
    _exit(body());
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A folder mounted inside the tree (here the folder beside it, bound in a private mount
// namespace) is refused like a link: named as a mount, never entered by a walk or a clearing.
TEST_F(ConfinedTreeTest, AMountInTheTreeIsNeverCrossed) {
  const std::string out = root + "eol" + d;
  const std::string mounted = out + "mnt";
  test::ForceDirs(mounted + d);
  test::ForceDirs(root + "top" + d);
  Write("tree" + std::string(1, d) + "eol" + d + "old.txt", "old");
  const std::string stale = Write("elsewhere" + std::string(1, d) + ".~pk0123456789abcdef", "not ours");
  const int status = InPrivateMounts([&] {
    if (mount(Elsewhere().c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        mount(Elsewhere().c_str(), (root + "top").c_str(), nullptr, MS_BIND, nullptr) != 0)
      return kNotPermitted;
    int faults = 0;
    const ConfinedTree inChild(root);
    if (inChild.Inspect(mounted) != TreeEntry::Mount) faults |= 1;
    if (inChild.Inspect(root + "top") != TreeEntry::Mount) faults |= 2;
    if (inChild.DeleteContents(out)) faults |= 4;  // something stayed: the mount
    if (!FileExists(elsewhere) || FileExists(out + "old.txt")) faults |= 8;
    try {
      inChild.WriteFile(mounted + d + "new.txt", "x");
      faults |= 16;
    } catch (const ConfinementError& e) {
      if (std::string(e.what()).find(mounted + CR + "является точкой монтирования") != 0) faults |= 32;
    }
    if (inChild.DeleteContents(root + "top" + d) || !FileExists(elsewhere)) faults |= 64;
    // The other operations stop at the mount as well.
    const auto refused = [&](const std::function<void()>& op) {
      try {
        op();
      } catch (const ConfinementError& e) {
        return std::string(e.what()).starts_with(mounted + CR + "является точкой монтирования");
      }
      return false;
    };
    if (inChild.RemoveLinksWithin(out) || inChild.HoldsAnything(mounted) || inChild.RemoveStaleTemporaries() != 0 ||
        !FileExists(stale) || !refused([&] { inChild.ReadFile(mounted + d + "file.txt", 100); }) ||
        !refused([&] { inChild.MakeFolders(mounted + d + "sub"); }))
      faults |= 128;
    return faults;
  });
  if (status == kNotPermitted) GTEST_SKIP() << "no private mount namespace here (needs root)";
  EXPECT_EQ(status, 0) << "faults (bits): 1, 2 not seen as mounts; 4 clearing went through; "
                          "8 a file outside gone; 16, 32 written into the mount; 64 mount at top; "
                          "128 another operation entered the mount";
  EXPECT_EQ(ReadFileBytes(elsewhere), "not ours");
}

// A folder of the tree whose identity cannot be read (every statx of a descriptor fails, as a
// seccomp filter makes it here) is no mount and no empty folder: a query says it cannot tell, a
// write names the system's reason, the clearing's question is asked, and nothing is deleted.
TEST_F(ConfinedTreeTest, AFolderWhoseIdentityCannotBeReadIsNeitherAMountNorEmpty) {
  const std::string out = root + "eol" + d;
  Write("tree" + std::string(1, d) + "eol" + d + "old.txt", "old");
  constexpr int kOk = 0;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const ConfinedTree inChild(root);
    // statx(fd, "", AT_EMPTY_PATH, ...) fails with EACCES; every other call is let through.
    sock_filter filter[] = {
        {BPF_LD | BPF_W | BPF_ABS, 0, 0, static_cast<uint32_t>(offsetof(seccomp_data, nr))},
        {BPF_JMP | BPF_JEQ | BPF_K, 0, 3, static_cast<uint32_t>(SYS_statx)},
        {BPF_LD | BPF_W | BPF_ABS, 0, 0, static_cast<uint32_t>(offsetof(seccomp_data, args[2]))},
        {BPF_JMP | BPF_JSET | BPF_K, 0, 1, static_cast<uint32_t>(AT_EMPTY_PATH)},
        {BPF_RET | BPF_K, 0, 0, static_cast<uint32_t>(SECCOMP_RET_ERRNO | EACCES)},
        {BPF_RET | BPF_K, 0, 0, static_cast<uint32_t>(SECCOMP_RET_ALLOW)},
    };
    sock_fprog prog{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) != 0)
      _exit(kNotPermitted);
    int faults = 0;
    if (!inChild.HoldsAnything(out)) faults |= 1;
    if (inChild.Inspect(out + "old.txt") != TreeEntry::Unknown) faults |= 2;
    try {
      inChild.WriteFile(out + "new.txt", "x");
      faults |= 4;
    } catch (const ConfinementError&) {
      faults |= 8;  // refused as a mount: the reason is the system's, not a mount
    } catch (const FileError& e) {
      if (e.OsError() != EACCES) faults |= 16;
    }
    inChild.DeleteContents(out);
    if (!FileExists(out + "old.txt") || FileExists(out + "new.txt")) faults |= 32;
    _exit(faults);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kNotPermitted) GTEST_SKIP() << "no seccomp filter here";
  EXPECT_EQ(WEXITSTATUS(status), kOk) << "faults (bits): 1 taken as holding nothing; 2 not unknown; 4 written; "
                                         "8 refused as a mount; 16 the system's reason not named; 32 a file "
                                         "deleted or written";
}
#endif

#ifndef _WIN32
// A medium with no room for a new file (here a small file system with no inode left) is no
// refusal of creation: the save fails and the file keeps its old text. Only a creation refused
// for want of rights or on a read-only medium is followed by a rewrite in place.
TEST_F(ConfinedTreeTest, AFullMediumFailsTheSaveAndRewritesNothingInPlace) {
  const std::string small = Path() + "small";
  test::ForceDirs(small + d);
  constexpr int kNotFull = 78;
  const int status = InPrivateMounts([&] {
    if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=1m,nr_inodes=8") != 0) return kNotPermitted;
    const std::string file = small + d + "ascvar.cnf";
    test::WriteFileBytes(file, "old text");
    for (int i = 0;; ++i) {
      const int fd = ::open((small + d + "f" + std::to_string(i)).c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
      if (fd < 0) {
        if (errno != ENOSPC) return kNotFull;
        break;
      }
      ::close(fd);
      if (i > 64) return kNotFull;
    }
    int faults = 0;
    const ConfinedTree inChild(small + d);
    if (inChild.SaveFile(file, "new text", "old text")) faults |= 1;
    if (ReadFileBytes(file) != "old text") faults |= 2;
    return faults;
  });
  if (status == kNotPermitted) GTEST_SKIP() << "no private mount namespace here (needs root)";
  EXPECT_EQ(status, 0) << "78: the file system did not fill up; faults (bits): 1 the save reported "
                          "success, 2 the file's text changed";
}
#endif

}  // namespace
}  // namespace pk
