// Tests of the platform services twin of this platform, against the real system.
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <thread>

#include "TestSupport.h"
#include "platform/FileAccess.h"
#include "util/CodePage.h"
#include "files/Files.h"
#include "files/Links.h"
#include "util/Paths.h"
#include "util/SystemError.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace pk {
namespace {

using namespace std::chrono_literals;

// Path() ends with the path delimiter: the tests append names to it directly, and
// StartProgramRunsInTheCurrentFolderAndReturnsAtOnce compares it with the printed folder plus
// kPathDelim.
class PlatformTest : public test::TempDirTest {
 protected:
  // Runs `body` with the current directory set to the test's folder.
  template <typename F>
  void InTempDir(F body) {
    // The current folder belongs to the whole process, so the old one is put back as soon as
    // `body` returns; relative paths in the assertions that follow are not affected.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(FsPath(Path()));
    body();
    std::filesystem::current_path(previous);
  }

  // Polls 100 times at 50 ms, about five seconds in all. An empty file does not count, because a
  // shell's redirection creates the file before the command has written to it.
  bool WaitForFile(const std::string& path) {
    for (int i = 0; i < 100; ++i) {
      if (FileSizeOf(path) > 0) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  // Gives deletion a plain file, a dot file and two levels of folders to deal with. Tests name
  // a.txt and sub/d.txt themselves, so those two must stay.
  void MakeTree() {
    Write("a.txt", "a");
    Write(".hidden", "h");
    Write("sub/deeper/c.txt", "c");
    Write("sub/d.txt", "d");
  }
};

#ifdef _WIN32
// Answers the shell's confirmation box of this process with the button `id`.
class ConfirmationAnswerer {
 public:
  explicit ConfirmationAnswerer(int id) : id_(id), thread_([this] { Run(); }) {}
  // Raises the flag first, so the loop in Run ends at its next check and the join is short even
  // when no box ever appeared.
  ~ConfirmationAnswerer() {
    stop_ = true;
    thread_.join();
  }
  bool Answered() const { return answered_; }

 private:
  // Takes only a visible window of this process with the standard dialog class #32770, so dialogs
  // of other programs are left alone. The press is posted, not sent, so this thread does not wait
  // for the one showing the box. FALSE ends the enumeration after the first match.
  static BOOL CALLBACK AnswerBox(HWND hwnd, LPARAM self) {
    auto* me = reinterpret_cast<ConfirmationAnswerer*>(self);
    wchar_t cls[16] = {};
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    GetClassNameW(hwnd, cls, 16);
    if (pid == GetCurrentProcessId() && IsWindowVisible(hwnd) && lstrcmpW(cls, L"#32770") == 0) {
      PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(me->id_, BN_CLICKED), 0);
      me->answered_ = true;
      return FALSE;
    }
    return TRUE;
  }

  // Looks every 25 ms, at most 400 times, so it gives up after roughly ten seconds. It answers one
  // box only: once answered_ is set the loop ends.
  void Run() {
    for (int i = 0; i < 400 && !stop_ && !answered_; ++i) {
      EnumWindows(AnswerBox, reinterpret_cast<LPARAM>(this));
      std::this_thread::sleep_for(25ms);
    }
  }

  int id_;
  std::atomic<bool> stop_{false}, answered_{false};
  // Must stay the last member: members are initialised in the order of declaration, and the thread
  // starts reading id_, stop_ and answered_ as soon as it is constructed.
  std::thread thread_;
};
#endif

TEST_F(PlatformTest, DeleteFolderContentsEmptiesTheFolderAndKeepsIt) {
  MakeTree();
  bool ok = false;
#ifdef _WIN32
  // Has to exist before the call, which does not return while its confirmation box is waiting for
  // an answer.
  ConfirmationAnswerer yes(IDYES);
  ok = SystemServices().DeleteFolderContents(ConfinedTree(Path()), Path(), "Удаление");
#else
  ok = SystemServices().DeleteFolderContents(ConfinedTree(Path()), Path(), "Удаление");
#endif
  EXPECT_TRUE(ok);
  EXPECT_TRUE(DirExists(Path()));
  EXPECT_TRUE(std::filesystem::is_empty(FsPath(Path())));
}

// Nothing to delete counts as success, whether the folder is missing or empty. No answerer runs
// here, so the calls must also get by without a confirmation box.
TEST_F(PlatformTest, DeleteFolderContentsOfMissingOrEmptyFolders) {
  EXPECT_TRUE(SystemServices().DeleteFolderContents(ConfinedTree(Path()), Path() + "missing" + kPathDelim, "x"));
  test::ForceDirs(Path() + "empty");
  EXPECT_TRUE(SystemServices().DeleteFolderContents(ConfinedTree(Path()), Path() + "empty" + kPathDelim, "x"));
  EXPECT_TRUE(DirExists(Path() + "empty"));
}

#ifdef _WIN32
TEST_F(PlatformTest, DeleteFolderContentsDeclinedIsNoSuccess) {
  MakeTree();
  ConfirmationAnswerer no(IDNO);
  EXPECT_FALSE(SystemServices().DeleteFolderContents(ConfinedTree(Path()), Path(), "x"));
  // Shows that the refusal came from the user's No; a call that failed before asking would also
  // have returned false.
  EXPECT_TRUE(no.Answered());
  EXPECT_EQ(Read("a.txt"), "a");
}
#else
TEST_F(PlatformTest, DeleteFolderContentsReportsWhatCouldNotGo) {
  MakeTree();
  const std::string stuck = Path() + "sub/d.txt";
  // Root may delete anything but an immutable file; others are stopped by a read-only folder.
  const bool root = ::geteuid() == 0;
  // The shell's status is nonzero when chattr is absent or the file system has no such attribute;
  // as root there is then no way to make a file resist deletion.
  if (root && std::system(("chattr +i '" + stuck + "' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "no immutable files here";
  }
  if (!root) {
    // Removing a file needs write permission on its folder, not on the file, so sub loses that
    // right and d.txt cannot go.
    std::filesystem::permissions(FsPath(Path() + "sub"),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  }
  const bool ok = SystemServices().DeleteFolderContents(ConfinedTree(Path()), Path(), "x");
  if (root) {
    EXPECT_EQ(std::system(("chattr -i '" + stuck + "'").c_str()), 0);
  } else {
    // Given back before the checks, so that the test's folder can be cleaned up whatever they
    // find.
    std::filesystem::permissions(FsPath(Path() + "sub"), std::filesystem::perms::owner_all);
  }
  EXPECT_FALSE(ok);
  EXPECT_TRUE(FileExists(stuck));
  EXPECT_FALSE(FileExists(Path() + "a.txt"));  // the rest still goes
}
#endif

TEST_F(PlatformTest, StartProgramRunsInTheCurrentFolderAndReturnsAtOnce) {
#ifdef _WIN32
  wchar_t system[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  const std::string shell = PathText(std::filesystem::path(system) / L"cmd.exe");
  const std::vector<std::string> args = {"/c", "cd>out.txt"};
#else
  const std::string shell = "/bin/sh";
  const std::vector<std::string> args = {"-c", "pwd > out.txt"};
#endif
  unsigned rc = 0;
  InTempDir([&] { rc = SystemServices().StartProgram(shell, args); });
  EXPECT_EQ(rc, 33u);
  ASSERT_TRUE(WaitForFile(Path() + "out.txt"));
  // The file counts as written from its first byte; this pause lets the shell finish the line and
  // close it.
  std::this_thread::sleep_for(100ms);
  std::string out = Read("out.txt");
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  // The shell prints the folder without a closing delimiter, so one is added before comparing.
  // Letter case is ignored.
  EXPECT_TRUE(SameTextIgnoringCase(out + kPathDelim, Path())) << out;
}

// A missing program and a missing folder both give 2, so a caller cannot tell them apart by the
// number.
TEST_F(PlatformTest, StartProgramFailuresGiveSmallNumbers) {
  EXPECT_EQ(SystemServices().StartProgram(Path() + "missing.exe", {}), 2u);
  EXPECT_EQ(SystemServices().StartProgram(Path() + "nofolder" + kPathDelim + "x.exe", {"/C"}), 2u);
  const std::string text = Write("text.exe", "not a program");
#ifdef _WIN32
  EXPECT_EQ(SystemServices().StartProgram(text, {}), 11u);
#else
  EXPECT_EQ(SystemServices().StartProgram(text, {}), 13u);  // EACCES: not executable
#endif
}

TEST_F(PlatformTest, UtcNowIsTheSystemClock) {
  const double now = SystemServices().UtcNow();
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  // The clock counts days from 30 December 1899, and 25569 is 1 January 1970. Noon of that day is
  // 43200000 ms, which gives 25569.5. The tolerance is two seconds, for the time between the two
  // readings.
  EXPECT_NEAR(now, 25569.0 + static_cast<double>(ms) / 86400000.0, 2.0 / 86400);
  // A clock cut to whole days would lack the time of day.
  EXPECT_NE(now, std::floor(now));
}

TEST_F(PlatformTest, DrivesAndVolumes) {
  std::string label = "stale";
#ifdef _WIN32
  // Asking about a drive that is not there can bring up a system error box unless the process's
  // error mode is changed; the mode is shared by all threads, so it must come back as it was. The
  // test expects a fixed C: and no R:.
  const UINT modeBefore = GetErrorMode();
  EXPECT_EQ(SystemServices().DriveType("C:\\"), kDriveFixed);
  EXPECT_EQ(SystemServices().DriveType("R:\\"), kDriveNoRootDir);
  EXPECT_TRUE(SystemServices().VolumeLabel("C:\\", label));
  EXPECT_FALSE(SystemServices().VolumeLabel("R:\\", label));
  EXPECT_EQ(GetErrorMode(), modeBefore) << "the error mode was not restored";
#else
  EXPECT_EQ(SystemServices().DriveType(Path()), kDriveFixed);
  EXPECT_EQ(SystemServices().DriveType(Path() + "missing/"), kDriveNoRootDir);
  EXPECT_TRUE(SystemServices().VolumeLabel(Path(), label));
  // The label began as "stale", so an empty one proves that the call wrote to it.
  EXPECT_EQ(label, "");
  EXPECT_FALSE(SystemServices().VolumeLabel(Path() + "missing/", label));
#endif
}

TEST_F(PlatformTest, OemTextIsCodePage866OnARussianSystem) {
#ifdef _WIN32
  if (GetOEMCP() != 866) GTEST_SKIP() << "OEM code page " << GetOEMCP();
#endif
  // The small letters of this code page lie in two separate ranges, with ё outside both; the
  // sample takes letters from each.
  EXPECT_EQ(OemToUtf8("\x8F\xE0\xA8\xAC\xA5\xE0_\xF1.TXT"), "Пример_ё.TXT");
  EXPECT_EQ(OemToUtf8(""), "");
}

TEST_F(PlatformTest, ExecutablePathAndErrorTexts) {
  const std::string exe = ExecutablePath();
  EXPECT_TRUE(FileExists(exe)) << exe;
  EXPECT_NE(exe.find("platform_tests"), std::string::npos) << exe;
  // Error 2 is "not found" on both kinds of system. Windows ends its own messages with a period
  // and a line break, which must be trimmed.
  const std::string text = SystemErrorText(2);
  EXPECT_FALSE(text.empty());
  EXPECT_NE(text.back(), '\n');
  EXPECT_NE(text.back(), '.');
  int handle = 0;
  // Any address will do as a handle here, since it is only stored and compared. It is cleared
  // again before the local variable goes away.
  SetMainWindow(&handle);
  EXPECT_EQ(MainWindow(), &handle);
  SetMainWindow(nullptr);
  EXPECT_EQ(MainWindow(), nullptr);
}

TEST_F(PlatformTest, LibrariesLoadFromBesideTheExecutable) {
  LibraryHandle lib = nullptr;
  // Another current folder, so only the executable's folder can supply the library.
  InTempDir([&] { lib = LoadDynamicLibrary("PkTestLib.dll"); });
  ASSERT_NE(lib, nullptr);
  auto* answer = reinterpret_cast<int (*)()>(LibrarySymbol(lib, "PkTestAnswer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(LibrarySymbol(lib, "NoSuchFunction"), nullptr);
  // The pointer in `answer` is dead from here on, so the call had to come first.
  FreeDynamicLibrary(lib);
  EXPECT_EQ(LoadDynamicLibrary("NoSuchLibrary.dll"), nullptr);
  EXPECT_EQ(LoadDynamicLibrary(Path() + "NoSuchLibrary.dll"), nullptr);
  EXPECT_EQ(LibrarySymbol(nullptr, "PkTestAnswer"), nullptr);
  FreeDynamicLibrary(nullptr);
}

// The platform's own deletion never empties a folder through a link (the shell would delete the
// files of a junction's target): it refuses and deletes nothing.
TEST_F(PlatformTest, DeleteFolderContentsRefusesALinkedFolder) {
  const std::string target = Write(std::string("elsewhere") + kPathDelim + "keep.txt", "keep");
  struct Case {
    const char* name;
    std::string (*make)(const std::string&, const std::string&);
  };
  const Case cases[] = {
      {"symbolic link", [](const std::string& l, const std::string& t) { return test::MakeSymlink(l, t, true); }},
      {"junction", [](const std::string& l, const std::string& t) { return test::MakeJunction(l, t); }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string link = Path() + "link" + std::to_string(++n);
    // The makers return an empty string on success, otherwise the reason why this system cannot
    // make such a link; the case is then skipped, not failed.
    const std::string why = c.make(link, Path() + "elsewhere");
    if (!why.empty()) {
      std::cout << "[ SKIPPED  ] " << c.name << ": " << why << "\n";
      continue;
    }
    // The closing delimiter makes many system calls look at the link's target, so the link has to
    // be recognised in spite of it.
    EXPECT_FALSE(SystemServices().DeleteFolderContents(ConfinedTree(Path()), link + kPathDelim, "x"));
    EXPECT_EQ(ReadFileBytes(target), "keep");
    EXPECT_TRUE(IsLink(link));
  }
}

// Nor through a link inside the folder: the links go first, as links, and the files they lead to
// stay. Where a link cannot be removed as itself (a host's link under Wine), nothing is deleted.
TEST_F(PlatformTest, DeleteFolderContentsNeverReachesThroughANestedLink) {
  const std::string target = Write(std::string("elsewhere") + kPathDelim + "keep.txt", "keep");
  const std::string folder = Path() + "out" + kPathDelim;
  test::WriteFileBytes(folder + "a.txt", "a");
  const std::string link = folder + "sub" + kPathDelim + "nested";
  test::ForceDirs(folder + "sub");
  const std::string why = test::MakeJunction(link, Path() + "elsewhere");
  if (!why.empty()) {
    std::cout << "[ SKIPPED  ] " << why << "\n";
    return;
  }
  bool ok = false;
  {
#ifdef _WIN32
    ConfirmationAnswerer yes(IDYES);
#endif
    ok = SystemServices().DeleteFolderContents(ConfinedTree(Path()), folder, "x");
  }
  EXPECT_EQ(ReadFileBytes(target), "keep");
  // Success is expected exactly where the helper finds that folder links can be removed as links.
  EXPECT_EQ(ok, test::FolderLinksRemovable(Path()));
  if (ok) {
    EXPECT_TRUE(std::filesystem::is_empty(FsPath(folder)));
  } else {
    // The plain file beside the link must survive too: a refusal comes before the first deletion,
    // not halfway through.
    EXPECT_EQ(Read("out" + std::string(1, kPathDelim) + "a.txt"), "a");
  }
}

// The archive opens as the tree opens a file: a regular file only, its own name never followed,
// nothing waited for; while open its name stays the name of that file.
TEST_F(PlatformTest, AnArchiveOpensOnlyAsARegularFileOfItsOwnName) {
  const std::string file = Write("a.zip", "PK");
  const std::string elsewhere = Write("other.zip", "PK");
  // `make` is a std::function because the symbolic link case captures `file`, which a plain
  // function pointer could not hold.
  struct Case {
    const char* name;
    std::function<std::string(const std::string&)> make;  // why it cannot be made here, or ""
    bool opens;
  };
  const Case cases[] = {
      {"a.zip", [](const std::string&) { return std::string(); }, true},
      {"link.zip", [&](const std::string& at) { return test::MakeSymlink(at, file, false); }, false},
      {"folder.zip",
       [](const std::string& at) {
         test::ForceDirs(at);
         return std::string();
       },
       false},
      {"missing.zip", [](const std::string&) { return std::string(); }, false},
#ifndef _WIN32
      {"fifo.zip", [](const std::string& at) { return mkfifo(at.c_str(), 0600) == 0 ? "" : "no FIFO"; }, false},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string at = Path() + c.name;
    if (const std::string why = c.make(at); !why.empty()) {
      std::cout << "[ SKIPPED  ] " << c.name << ": " << why << "\n";
      continue;
    }
    InputFile in;
    int error = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(in.Open(at, error), c.opens);
    // Opening a FIFO for reading normally waits until someone opens it for writing, and nobody
    // does here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    if (!c.opens) {
      EXPECT_NE(error, 0);
      continue;
    }
    char bytes[2] = {};
    EXPECT_TRUE(in.ReadAt(0, bytes, 2));
    EXPECT_EQ(std::string(bytes, 2), "PK");
    EXPECT_EQ(in.Size(), 2);
    EXPECT_TRUE(InputFile::Names(at, in.Which()));
    // Both files hold the same two bytes, so Names has to tell them apart by identity, not by size
    // or content.
    EXPECT_FALSE(InputFile::Names(elsewhere, in.Which()));
#ifdef _WIN32
    // Shared for reading alone: its name cannot be swapped while it is held.
    std::error_code ec;
    std::filesystem::rename(FsPath(at), FsPath(Path() + "moved.zip"), ec);
    EXPECT_TRUE(ec);
    EXPECT_TRUE(InputFile::Names(at, in.Which()));
#endif
  }
}

}  // namespace
}  // namespace pk
