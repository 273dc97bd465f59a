// Shared test fixtures: a fresh temporary folder per test, small file helpers, and a tiny
// Zip writer that builds the archives the tests need in code.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pk::test {

// A fresh, empty folder for each test, removed afterwards. Path() ends with the separator.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  const std::string& Path() const { return dir_; }
  // Writes bytes to Path() + relative (creating folders) and returns the full path.
  std::string Write(const std::string& relative, const std::string& bytes) const;
  std::string Read(const std::string& relative) const;

 private:
  std::string dir_;
};

// A path written with '/' in a test, with the platform's separator: the tests' own conversion, so
// that a test of the product's path helpers does not build its expectations with them.
std::string Native(std::string path);

// A path of the build machine, as the test program sees it (Wine maps "/" to drive Z:): for the
// source tree's files that a test reads.
std::string HostPath(std::string path);

// Fixtures written as a test needs them, where it needs them (link targets lie outside any tree
// of the product): bytes to a file, its folders made first; a folder with those above it.
void WriteFileBytes(const std::string& path, const std::string& bytes);
void ForceDirs(const std::string& path);
// Removes the link at `path` as the product does, through a tree of the link's folder.
bool RemoveLink(const std::string& path);

// True under Wine, where links come from the host system and junctions are host links too.
bool UnderWine();

// Links made by the tests. Each returns an empty text when the link was made, else why this
// system cannot make it (the test then skips with that reason). Under Wine, whose symbolic-link
// and junction calls create nothing, a link is made as a link of the host system, which Wine
// shows as a reparse point (folders) or resolves to its target (files).
std::string MakeSymlink(const std::string& link, const std::string& target, bool folder);
std::string MakeJunction(const std::string& link, const std::string& folder);  // POSIX: a symbolic link
std::string MakeHardLink(const std::string& link, const std::string& existing);
// Whether a link to a folder, made in `scratch` by MakeSymlink, can be removed by the product
// (RemoveLink). Wine cannot remove a host's folder link; there the product's refusal is what
// the tests hold.
bool FolderLinksRemovable(const std::string& scratch);
// Removes a link a test made, also where the product cannot (a host's link under Wine).
void DropLink(const std::string& path);
void DropLinksBelow(const std::string& folder);  // every link below the folder

// Runs `body` in a child process without the rights of an administrator (POSIX: as user
// "nobody" when the tests run as root), so that file permissions bind it. Its result, or
// nullopt (with `why`) where that cannot be done here.
std::optional<bool> RunUnprivileged(const std::function<bool()>& body, std::string& why);
// The same with `folder` readable and searchable by all but taking no new entries (the rights
// an installation leaves on bin), and writable again afterwards.
std::optional<bool> RunUnprivilegedWhereFolderTakesNoNewEntries(const std::string& folder,
                                                                const std::function<bool()>& body, std::string& why);

// Who may use the file at `path`, as the system shows it: POSIX its permission bits, Windows its
// access list (SDDL). MarkRights first gives the file rights that no new file of its folder takes
// (POSIX 0604; Windows a protected list of its own) and returns them as Rights reads them.
std::string Rights(const std::string& path);
std::string MarkRights(const std::string& path);

// Whether another process of this program gets the run lock of the tree at `root` (a child that
// tries it and ends), or nullopt with `why` where no such process could be started.
std::optional<bool> LockedByAnotherProcess(const std::string& root, std::string& why);

// While it lives, the run lock of the tree at `root` cannot be taken for a reason of the system's
// own, not another run's. POSIX: the process has no descriptor left (EMFILE), so make it after
// the tree was opened and before anything else is; Windows: the lock's name is a link into an
// object folder that does not exist. `Error()` is the system's error number the lock then meets.
class RunLockBroken {
 public:
  explicit RunLockBroken(const std::string& root);
  ~RunLockBroken();
  RunLockBroken(const RunLockBroken&) = delete;
  RunLockBroken& operator=(const RunLockBroken&) = delete;
  int Error() const { return error_; }

 private:
  intptr_t held_ = 0;  // Windows: the link's handle; POSIX: the descriptor limit to put back
  int error_ = 0;
};

// One entry of a test archive, with the damage a test may ask for.
struct ZipEntryRow {
  std::string name{};           // stored name bytes, as they go into the archive
  std::string data{};           // uncompressed content
  uint16_t method = 8;          // 0 stored, 8 deflated
  uint16_t versionMadeBy = 20;  // low byte version, high byte host (0 DOS, 3 Unix, 11 NTFS)
  uint16_t flags = 0;           // bit 11 = UTF-8 name; bit 0 is set by `password`
  std::string password{};       // non-empty: traditional PKWARE encryption
  std::string comment{};
  std::string extra{};
  bool corruptCrc = false;  // store a wrong CRC-32 in both headers
  // Damage on purpose: the body stored instead of the real one (after compression and
  // encryption), and sizes written into both headers instead of the real ones.
  std::string rawBody{};
  int64_t compressedSizeOverride = -1;
  int64_t uncompressedSizeOverride = -1;
  // Zip64: both headers carry 0xFFFFFFFF markers and the real sizes (and, centrally, the local
  // header's offset) in an extra field of id 1; the overrides put other values there.
  bool zip64 = false;
  std::optional<uint64_t> zip64UncompressedSize{};
  std::optional<uint64_t> zip64LocalOffset{};
};

// A test archive: its entries in order and the records around them.
struct ZipLayout {
  std::vector<ZipEntryRow> entries;
  std::string comment{};
  std::string prefix{};            // bytes in front of the archive (a self-extractor stub)
  bool offsetsCountPrefix = true;  // stored offsets include the prefix
  uint16_t thisDisk = 0;           // end record's disk numbers (a spanned archive's last disk)
  uint16_t directoryStartDisk = 0;
  bool zip64End = false;  // a Zip64 end record and its locator; the classic record holds markers
};

// Little-endian numbers appended to `out`, for records written by hand.
void Put16(std::string& out, uint32_t v);
void Put32(std::string& out, uint32_t v);
void Put64(std::string& out, uint64_t v);

// Raw deflate (no zlib header), as Zip entries store it.
std::string Deflate(const std::string& data);

// Builds a complete archive in memory.
std::string BuildZip(const ZipLayout& layout);

}  // namespace pk::test
