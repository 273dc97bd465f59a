// The portable half of the file helpers: files outside the tool's tree read as the tree reads.
#include "files/Files.h"

#include "files/ConfinedTree.h"
#include "util/Paths.h"

namespace pk {
namespace {

// A tree of the file's own folder, so that the name itself is opened as the tool's tree opens
// one: never through a link, without waiting, a regular file only.
std::string ReadThroughOwnFolder(const std::string& path, uint64_t limit, bool whole) {
  const std::string folder = ParentPart(path);
  const std::string root = folder.empty() ? AbsoluteFolder(".") : folder;
  const ConfinedTree own(root);
  const std::string at = folder.empty() ? root + path : path;
  return whole ? own.ReadFile(at, limit) : own.ReadStart(at, limit);
}

}  // namespace

std::string ReadRegularFile(const std::string& path, uint64_t limit) { return ReadThroughOwnFolder(path, limit, true); }

std::string ReadFileStart(const std::string& path, uint64_t count) { return ReadThroughOwnFolder(path, count, false); }

}  // namespace pk
