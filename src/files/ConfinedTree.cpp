// The confined tree on top of its twins: paths split into names beneath the root, the walk
// from the held folder, the temporary-then-rename write, and the deletion that walks itself.
#include "files/ConfinedTree.h"

#include <algorithm>
#include <string_view>
#include <cstdio>

#include "files/ConfinedTreeOs.h"
#include "files/Links.h"
#include "util/Paths.h"
#include "util/SystemError.h"

namespace pk {
namespace {

constexpr int kTempAttempts = 16;

// What the tree names its temporaries: the prefix and 64 random bits in hex.
constexpr std::string_view kTempPrefix = ".~pk";
constexpr size_t kTempDigits = 16;

bool IsTemporaryName(std::string_view name) {
  if (name.size() != kTempPrefix.size() + kTempDigits || name.substr(0, kTempPrefix.size()) != kTempPrefix)
    return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(kTempPrefix.size()), name.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool IsSeparator(char c) { return c == kPathDelim || c == '/'; }

// Unpredictable, so that nobody can place a link at it beforehand, and short, so that it fits
// beside a name of any length.
std::string TemporaryName() {
  char text[32];
  std::snprintf(text, sizeof text, "%s%016llx", kTempPrefix.data(),
                static_cast<unsigned long long>(tree_os::RandomBits()));
  return text;
}

std::string OutsideText(const std::string& path, const std::string& root) {
  return path + CR + "находится вне папки программы " + root;
}

// "." leads nowhere else, but a name holding it is not the name it is written as.
std::string DotPartText(const std::string& path, const std::string& part) {
  return path + CR + "содержит в пути часть \"" + part + "\": такой путь программа не записывает и не читает.";
}

// A new file under an unpredictable name in `dir`; null with `error` when none can be made.
std::unique_ptr<tree_os::File> CreateTemporary(const tree_os::Folder& dir, std::string& name, int& error) {
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    name = TemporaryName();
    if (auto file = tree_os::CreateNew(dir, name, error)) return file;
    if (!tree_os::IsAlreadyThere(error)) break;
  }
  return nullptr;
}

}  // namespace

// A new file under an unpredictable name in a folder, removed again unless it was given a name.
struct ConfinedTree::Temporary {
  const tree_os::Folder* dir = nullptr;
  std::string name;
  std::unique_ptr<tree_os::File> file;
  ~Temporary() {
    if (!file) return;
    file.reset();
    int ignored = 0;
    tree_os::Remove(*dir, name, TreeEntry::File, ignored);
  }
};

namespace {

// Where a replacement through a temporary stopped.
enum class Replaced { Done, NoTemporary, WriteFailed, RenameFailed };

// `bytes` written to a new temporary in `dir`, flushed when asked, and given the attributes of
// the file it is to replace at `name` when `there` is a file: everything but the rename, so that a
// set of files made so changes none of them until each is ready.
Replaced WriteTemporary(const tree_os::Folder& dir, const std::string& name, TreeEntry there, std::string_view bytes,
                        bool flush, ConfinedTree::Temporary& t, int& error) {
  t.dir = &dir;
  t.file = CreateTemporary(dir, t.name, error);
  if (!t.file) return Replaced::NoTemporary;
  // A replacement that would take the folder's inherited rights instead of the file's is refused.
  if (tree_os::WriteAt(*t.file, 0, bytes) && (!flush || tree_os::Flush(*t.file)) &&
      (there != TreeEntry::File || tree_os::TakeAttributes(dir, name, *t.file)))
    return Replaced::Done;
  error = LastSystemError();
  return Replaced::WriteFailed;
}

// The written temporary renamed over `name` (with `replace` false, only where nothing stands there).
Replaced NameTemporary(ConfinedTree::Temporary& t, const std::string& name, bool replace, int& error) {
  if (!tree_os::Rename(*t.dir, *t.file, t.name, name, replace, error)) return Replaced::RenameFailed;
  t.file.reset();
  return Replaced::Done;
}

// Both in turn; a temporary that is not renamed is removed again, and `error` says why a step
// failed.
Replaced ReplaceThroughTemporary(const tree_os::Folder& dir, const std::string& name, TreeEntry there,
                                 std::string_view bytes, bool flush, int& error) {
  ConfinedTree::Temporary t;
  const Replaced written = WriteTemporary(dir, name, there, bytes, flush, t, error);
  return written == Replaced::Done ? NameTemporary(t, name, true, error) : written;
}

// `count` bytes that a settings file's reader skips, whatever they follow: a line break, then
// blanks, so they end any last line and make a blank one of their own.
std::string Padding(size_t count) {
  std::string pad(count, ' ');
  if (count > 0) pad[0] = '\n';
  return pad;
}

// A file rewritten in place so that a stop at any moment leaves it reading as the old text or as
// the new one, never as a mix. A longer text first claims its room as padding after the old one;
// then the new text, padded to the file's length, goes in one write; only then is the file cut
// to the new text. A write that fails half-way is undone with `old`; `error` says why.
bool RewriteInPlace(const tree_os::File& file, const std::string& bytes, const std::string& old, int& error) {
  uint64_t had = 0;
  if (!tree_os::SizeOf(file, had)) {
    error = LastSystemError();
    return false;
  }
  if (bytes.size() > had && !tree_os::WriteAt(file, had, Padding(bytes.size() - static_cast<size_t>(had)))) {
    error = LastSystemError();
    tree_os::Resize(file, had);
    return false;
  }
  const size_t length = std::max<size_t>(bytes.size(), static_cast<size_t>(had));
  if (!tree_os::WriteAt(file, 0, bytes + Padding(length - bytes.size()))) {
    error = LastSystemError();
    tree_os::WriteAt(file, 0, old);
    tree_os::Resize(file, old.size());
    return false;
  }
  if ((length == bytes.size() || tree_os::Resize(file, bytes.size())) && tree_os::Flush(file)) return true;
  error = LastSystemError();
  return false;
}

}  // namespace

std::string LinkRefusalText(const std::string& place, const std::string& target) {
  return place + CR + "является ссылкой на " + (target.empty() ? std::string("?") : target) + CR +
         "Программа не пишет и не удаляет файлы за пределами своей папки.";
}

std::string LinkReadRefusalText(const std::string& place, const std::string& target) {
  return place + CR + "является ссылкой на " + (target.empty() ? std::string("?") : target) + CR +
         "Программа не читает файлы через ссылки.";
}

std::string NotAFileText(const std::string& place) {
  return place + CR + "не является обычным файлом (это канал, устройство или сокет) и не читается.";
}

std::string TooLongText(const std::string& place, uint64_t limit) {
  return place + CR + "длиннее " + std::to_string(limit) + " байт: файл такого размера не читается.";
}

std::string MountRefusalText(const std::string& place) {
  return place + CR + "является точкой монтирования: за ней другая файловая система или другая папка." + CR +
         "Программа не пишет и не удаляет файлы за пределами своей папки.";
}

std::string AskAdministratorText(TreeEntry kind) {
  return std::string("Попросите администратора компьютера ") + (kind == TreeEntry::Mount ? "отключить" : "удалить") +
         " её и повторите.";
}

namespace {

// The identities of `path` and of every folder above it, as far as they can be opened.
std::vector<tree_os::FileKey> KeysUpFrom(const std::string& path) {
  std::vector<tree_os::FileKey> keys;
  std::string at = RealPath(path);
  while (!at.empty()) {
    int error = 0;
    if (const auto folder = tree_os::OpenRoot(at, error)) keys.push_back(tree_os::KeyOf(*folder));
    const std::string up = WithoutTrailingDelim(ParentPart(at));
    if (up == at) break;
    at = up;
  }
  return keys;
}

}  // namespace

bool FoldersNested(const std::string& a, const std::string& b) {
  const std::vector<tree_os::FileKey> upA = KeysUpFrom(WithoutTrailingDelim(a));
  const std::vector<tree_os::FileKey> upB = KeysUpFrom(WithoutTrailingDelim(b));
  if (upA.empty() || upB.empty()) return false;
  const auto holds = [](const std::vector<tree_os::FileKey>& keys, tree_os::FileKey key) {
    return key != tree_os::FileKey{0, 0} && std::find(keys.begin(), keys.end(), key) != keys.end();
  };
  return holds(upA, upB.front()) || holds(upB, upA.front());
}

struct ConfinedTree::Resolved {
  std::unique_ptr<tree_os::Folder> owned;
  const tree_os::Folder* folder = nullptr;  // null when the walk stopped
  std::string path;                         // the folder reached, or where the walk stopped
  TreeEntry stoppedAt = TreeEntry::Folder;  // what stood there
  int error = 0;
};

std::function<void(const std::string&)>& ConfinedTree::AfterResolve() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

ConfinedTree::ConfinedTree(const std::string& root) : root_(root) {
  if (root_.empty() || root_.back() != kPathDelim) root_ += kPathDelim;
  int error = 0;
  rootFolder_ = tree_os::OpenRoot(WithoutTrailingDelim(root_), error);
  if (!rootFolder_) ThrowFileError("Cannot open folder", root_, error);
  const tree_os::Place place = tree_os::PlaceOf(*rootFolder_);
  rootKey_ = place.key;
  rootMount_ = place.mount;
}

ConfinedTree::~ConfinedTree() = default;

bool ConfinedTree::Contains(const std::string& path) const {
  if (path.size() + 1 == root_.size()) return SamePathText(path + kPathDelim, root_);
  return path.size() >= root_.size() && SamePathText(path.substr(0, root_.size()), root_);
}

void ConfinedTree::Protect(const std::string& folder) {
  int error = 0;
  if (const auto opened = tree_os::OpenRoot(WithoutTrailingDelim(folder), error)) {
    protected_.push_back(tree_os::KeyOf(*opened));
  } else if (!tree_os::IsNoSuchName(error)) {
    ThrowFileError("Cannot open folder", folder, error);
  }
}

ConfinedTree::Barrier ConfinedTree::BarrierAt(std::pair<uint64_t, uint64_t> key, uint64_t mount) const {
  if (std::find(protected_.begin(), protected_.end(), key) != protected_.end()) return Barrier::Protected;
  // Another volume, or the same one bound here a second time: a mount counts as a link.
  if (key.first != rootKey_.first || (mount != 0 && rootMount_ != 0 && mount != rootMount_)) return Barrier::Mount;
  return Barrier::None;
}

bool ConfinedTree::MayEnter(const tree_os::Folder& folder) const {
  const tree_os::Place place = tree_os::PlaceOf(folder);
  return BarrierAt(place.key, place.mount) == Barrier::None;
}

std::string ConfinedTree::BarrierText(Barrier barrier, const std::string& path) const {
  if (barrier == Barrier::Mount) return MountRefusalText(path);
  return path + CR + "является папкой программы кодирования, её файлы не изменяются.";
}

std::vector<std::string> ConfinedTree::Components(const std::string& path) const {
  if (!Contains(path)) throw ConfinementError(OutsideText(path, root_));
  std::vector<std::string> parts;
  std::string part;
  for (size_t i = std::min(path.size(), root_.size()); i <= path.size(); ++i) {
    if (i < path.size() && !IsSeparator(path[i])) {
      part += path[i];
      continue;
    }
    if (part == "..") throw ConfinementError(OutsideText(path, root_));
    if (part == ".") throw ConfinementError(DotPartText(path, part));
    if (!part.empty()) parts.push_back(part);
    part.clear();
  }
  return parts;
}

ConfinedTree::Resolved ConfinedTree::Walk(const std::vector<std::string>& parts, bool create,
                                          const std::string* reportFor, bool reading) const {
  const bool report = reportFor != nullptr;
  Resolved r;
  r.folder = rootFolder_.get();
  r.path = root_;
  // The root too: a tree opened on the protected folder, or inside it, writes nothing there.
  const auto barrierAt = [&](const tree_os::Place& place) {
    const Barrier b = BarrierAt(place.key, place.mount);
    return reading && b == Barrier::Protected ? Barrier::None : b;
  };
  Barrier barrier = barrierAt({rootKey_, rootMount_});
  for (size_t i = 0; barrier == Barrier::None && i < parts.size(); ++i) {
    const std::string& name = parts[i];
    r.path = JoinPath(r.path, name);
    TreeEntry kind = TreeEntry::Missing;
    auto next = tree_os::OpenFolder(*r.folder, name, create, kind, r.error);
    if (!next) {
      r.stoppedAt = kind;
      r.folder = nullptr;
      r.owned.reset();
      if (!report) return r;
      if (kind == TreeEntry::Link || kind == TreeEntry::Foreign)
        throw ConfinementError((reading ? LinkReadRefusalText : LinkRefusalText)(r.path, LinkTarget(r.path)));
      if (reading && kind == TreeEntry::Missing)
        throw MissingFileError(FileErrorText("Cannot open file", *reportFor, r.error), r.error);
      ThrowFileError(reading ? "Cannot open file" : "Cannot create file", *reportFor, r.error);
    }
    r.owned = std::move(next);
    r.folder = r.owned.get();
    const tree_os::Place place = tree_os::PlaceOf(*r.folder);
    if (place.key == tree_os::FileKey{}) {
      // A folder whose identity cannot be read could be the coder's or a mount, and is neither:
      // the walk stops with the system's reason (taken for a mount, it held nothing, and the
      // clearing deleted the earlier output without asking).
      r.error = LastSystemError();
      r.stoppedAt = TreeEntry::Unknown;
      r.folder = nullptr;
      r.owned.reset();
      if (!report) return r;
      ThrowFileError(reading ? "Cannot open file" : "Cannot create file", *reportFor, r.error);
    }
    barrier = barrierAt(place);
  }
  if (barrier != Barrier::None) {
    if (!report)
      return Resolved{nullptr, nullptr, r.path, barrier == Barrier::Mount ? TreeEntry::Mount : TreeEntry::Foreign, 0};
    throw ConfinementError(BarrierText(barrier, r.path));
  }
  if (const auto& hook = AfterResolve()) hook(r.path);
  return r;
}

bool ConfinedTree::LockForRun() {
  if (runLock_) return true;
  bool busy = false;
  int error = 0;
  runLock_ = tree_os::LockRun(*rootFolder_, busy, error);
  if (!runLock_ && !busy) ThrowFileError("Cannot lock folder", root_, error);
  return runLock_ != nullptr;
}

TreeEntry ConfinedTree::Inspect(const std::string& path, int* error) const {
  std::vector<std::string> parts = Components(path);
  if (parts.empty()) return TreeEntry::Folder;
  const std::string name = parts.back();
  parts.pop_back();
  const Resolved r = Walk(parts, false, nullptr);
  if (!r.folder) {
    // A folder on the way that is there but could not be opened hides what stands beneath it.
    if (r.stoppedAt != TreeEntry::Unknown && r.stoppedAt != TreeEntry::Folder) return TreeEntry::Missing;
    if (error) *error = r.error;
    return TreeEntry::Unknown;
  }
  return InspectIn(*r.folder, name, nullptr, error);
}

bool ConfinedTree::HoldsAnything(const std::string& folder) const {
  const Resolved r = Walk(Components(folder), false, nullptr);
  // A folder that is there but cannot be opened may hold anything.
  if (!r.folder) return r.stoppedAt == TreeEntry::Unknown || r.stoppedAt == TreeEntry::Folder;
  std::vector<std::string> names;
  return !tree_os::List(*r.folder, names) || !names.empty();
}

std::string ConfinedTree::Read(const std::string& path, uint64_t limit, bool refuseLonger) const {
  std::vector<std::string> parts = Components(path);
  if (parts.empty()) throw ConfinementError(OutsideText(path, root_));
  const std::string name = parts.back();
  parts.pop_back();
  const Resolved r = Walk(parts, false, &path, true);
  TreeEntry kind = TreeEntry::Missing;
  uint64_t size = 0;
  tree_os::Place place;
  int error = 0;
  const auto file = tree_os::OpenForReading(*r.folder, name, kind, size, place, error);
  if (!file) {
    if (kind == TreeEntry::Link || kind == TreeEntry::Foreign)
      throw ConfinementError(LinkReadRefusalText(path, LinkTarget(path)));
    if (kind == TreeEntry::Other) throw FileError(NotAFileText(path), error);
    if (kind == TreeEntry::Missing) throw MissingFileError(FileErrorText("Cannot open file", path, error), error);
    ThrowFileError("Cannot open file", path, kind == TreeEntry::Folder ? tree_os::kIsAFolder : error);
  }
  // A file bound here from elsewhere is another file system's, as a folder is.
  if (BarrierAt(place.key, place.mount) == Barrier::Mount) throw ConfinementError(MountRefusalText(path));
  if (refuseLonger && size > limit) throw FileError(TooLongText(path, limit));
  // One byte beyond the limit tells a file that grew since it was looked at.
  const uint64_t wanted = refuseLonger ? limit + 1 : limit;
  std::string bytes(static_cast<size_t>(std::min(size, wanted)), '\0');
  size_t got = 0;
  for (;;) {
    if (got == bytes.size()) {
      if (got >= wanted) break;
      bytes.resize(static_cast<size_t>(std::min<uint64_t>(wanted, got + 65536)));
    }
    const int64_t n = tree_os::ReadAt(*file, got, bytes.data() + got, bytes.size() - got);
    if (n < 0) ThrowFileError("Cannot read file", path, LastSystemError());
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  if (refuseLonger && got > limit) throw FileError(TooLongText(path, limit));
  return bytes;
}

std::string ConfinedTree::ReadFile(const std::string& path, uint64_t limit) const { return Read(path, limit, true); }

std::string ConfinedTree::ReadStart(const std::string& path, uint64_t count) const { return Read(path, count, false); }

void ConfinedTree::MakeFolders(const std::string& folder) const { Walk(Components(folder), true, &folder); }

void ConfinedTree::ForceDirs(const std::string& folder) const noexcept {
  try {
    Walk(Components(folder), true, nullptr);
  } catch (const std::exception&) {
    // Silent by contract: a folder that could not be made shows when a file is written there.
  }
}

void ConfinedTree::WriteFile(const std::string& path, std::string_view bytes, Durability durability) const {
  Write(path, bytes, durability == Durability::Flushed, true);
}

void ConfinedTree::Write(const std::string& path, std::string_view bytes, bool flush, bool replace) const {
  Stage(path, bytes, flush, replace)->Commit();
}

std::unique_ptr<ConfinedTree::PendingFile> ConfinedTree::Prepare(const std::string& path, std::string_view bytes,
                                                                 bool* refused) const {
  return Stage(path, bytes, true, true, refused);
}

std::unique_ptr<ConfinedTree::PendingFile> ConfinedTree::Stage(const std::string& path, std::string_view bytes,
                                                               bool flush, bool replace, bool* refused) const {
  std::vector<std::string> parts = Components(path);
  if (parts.empty()) throw ConfinementError(OutsideText(path, root_));
  auto pending = std::unique_ptr<PendingFile>(new PendingFile);
  pending->tree_ = this;
  pending->path_ = path;
  pending->name_ = parts.back();
  pending->replace_ = replace;
  parts.pop_back();
  Resolved r = Walk(parts, false, &path);
  pending->owned_ = std::move(r.owned);
  const tree_os::Folder& dir = *r.folder;
  int error = 0;
  // A new file takes its name only where nothing stands, which the rename itself decides.
  if (replace) {
    pending->there_ = InspectToReplace(dir, pending->name_, path, nullptr, error);
    if (pending->there_ == TreeEntry::Unknown) ThrowFileError("Cannot create file", path, error);
    if (pending->there_ == TreeEntry::Folder || pending->there_ == TreeEntry::Other)
      ThrowFileError("Cannot create file", path, tree_os::kIsAFolder);
  }
  pending->temporary_ = std::make_unique<Temporary>();
  switch (WriteTemporary(dir, pending->name_, pending->there_, bytes, flush, *pending->temporary_, error)) {
    case Replaced::Done:
    case Replaced::RenameFailed:
      break;
    case Replaced::WriteFailed:
      ThrowFileError("Cannot write file", path, error);
    case Replaced::NoTemporary:
      if (refused && tree_os::IsCreationRefused(error)) {
        *refused = true;
        return nullptr;
      }
      ThrowFileError("Cannot create file", path, error);
  }
  return pending;
}

ConfinedTree::PendingFile::PendingFile() = default;
ConfinedTree::PendingFile::~PendingFile() = default;

bool ConfinedTree::PendingFile::StillInPlace() const {
  std::vector<std::string> parts = tree_->Components(path_);
  parts.pop_back();
  const Resolved now = tree_->Walk(parts, false, nullptr);
  return now.folder && tree_os::KeyOf(*now.folder) == tree_os::KeyOf(*temporary_->dir) &&
         tree_os::KeyOf(*now.folder) != tree_os::FileKey{0, 0};
}

void ConfinedTree::PendingFile::Commit() {
  int error = 0;
  if (NameTemporary(*temporary_, name_, replace_, error) != Replaced::Done)
    ThrowFileError("Cannot create file", path_, error);
}

void ConfinedTree::WriteNewFile(const std::string& path, std::string_view bytes) const {
  Write(path, bytes, true, false);
}

bool ConfinedTree::IsAlreadyThere(int error) { return tree_os::IsAlreadyThere(error); }

bool ConfinedTree::SaveFile(const std::string& path, const std::string& bytes, const std::string& old,
                            int* error) const {
  int ignored = 0;
  int& why = error ? *error : ignored;
  std::vector<std::string> parts = Components(path);
  if (parts.empty()) return false;
  const std::string name = parts.back();
  parts.pop_back();
  const Resolved r = Walk(parts, false, &path);
  uint32_t names = 0;
  const TreeEntry there = InspectToReplace(*r.folder, name, path, &names, why);
  if (there == TreeEntry::Unknown) return false;
  if (there == TreeEntry::Folder || there == TreeEntry::Other) {
    why = tree_os::kIsAFolder;
    return false;
  }
  bool singleName = false;
  if (there == TreeEntry::File) {
    // A file that cannot be opened for writing (read-only, locked) refuses the save, even where
    // its folder would let us replace it. It is not kept open: Windows would then refuse to
    // replace it.
    if (!tree_os::OpenExisting(*r.folder, name, names, why)) return false;
    singleName = names == 1;
  }
  switch (ReplaceThroughTemporary(*r.folder, name, there, bytes, true, why)) {
    case Replaced::Done:
      return true;
    case Replaced::NoTemporary:
      break;
    case Replaced::RenameFailed:  // a file held open elsewhere (Windows), a failing medium: told
    case Replaced::WriteFailed:   // a full disk, a failing medium: nothing was changed, and that is told
      return false;
  }
  // Only where the folder refuses a new file, and only a file with no other name: another name
  // could be anywhere.
  if (!tree_os::IsCreationRefused(why) || !singleName) return false;
  const auto file = tree_os::OpenExisting(*r.folder, name, names, why);
  return file && names == 1 && RewriteInPlace(*file, bytes, old, why);
}

TreeEntry ConfinedTree::InspectIn(const tree_os::Folder& dir, const std::string& name, uint32_t* names,
                                  int* error) const {
  tree_os::Place place;
  const TreeEntry kind = tree_os::Inspect(dir, name, names, &place, error);
  if ((kind == TreeEntry::Folder || kind == TreeEntry::File) && BarrierAt(place.key, place.mount) == Barrier::Mount)
    return TreeEntry::Mount;
  return kind;
}

TreeEntry ConfinedTree::InspectToReplace(const tree_os::Folder& dir, const std::string& name, const std::string& path,
                                         uint32_t* names, int& error) const {
  const TreeEntry there = InspectIn(dir, name, names, &error);
  // What is mounted at the name lives outside the tree: neither replaced nor written through.
  if (there == TreeEntry::Mount) throw ConfinementError(MountRefusalText(path));
  return there;
}

bool ConfinedTree::RemoveOfKind(const std::string& path, TreeEntry kind, int code, int* error) const {
  std::vector<std::string> parts = Components(path);
  if (!parts.empty()) {
    const std::string name = parts.back();
    parts.pop_back();
    const Resolved r = Walk(parts, false, nullptr);
    if (r.folder && tree_os::Inspect(*r.folder, name) == kind && tree_os::Remove(*r.folder, name, kind, code))
      return true;
  }
  if (error) *error = code;
  return false;
}

bool ConfinedTree::RemoveLink(const std::string& path, int* error) const {
  return RemoveOfKind(path, TreeEntry::Link, tree_os::kNotALink, error);
}

bool ConfinedTree::RemoveFile(const std::string& path, int* error) const {
  return RemoveOfKind(path, TreeEntry::File, tree_os::kIsAFolder, error);
}

namespace {

// Walks the open folder `dir`: removes links as links and never enters them, and with
// `everything` deletes the files and folders too. A folder `mayEnter` refuses (protected, or a
// mount) is left whole. False when something stayed.
bool Sweep(const tree_os::Folder& dir, bool everything, const std::function<bool(const tree_os::Folder&)>& mayEnter) {
  std::vector<std::string> names;
  if (!tree_os::List(dir, names)) return false;
  bool ok = true;
  int error = 0;
  for (const std::string& name : names) {
    TreeEntry kind = tree_os::Inspect(dir, name);
    if (kind == TreeEntry::Folder) {
      auto sub = tree_os::OpenFolder(dir, name, false, kind, error);
      if (sub) {
        if (!mayEnter(*sub)) {
          ok = false;
          continue;
        }
        ok = Sweep(*sub, everything, mayEnter) && ok;
        sub.reset();
        if (everything) ok = tree_os::Remove(dir, name, TreeEntry::Folder, error) && ok;
        continue;
      }
    }
    switch (kind) {
      case TreeEntry::Missing:
        break;
      case TreeEntry::Link:
        ok = tree_os::Remove(dir, name, TreeEntry::Link, error) && ok;
        break;
      case TreeEntry::File:
      case TreeEntry::Other:
        if (everything) ok = tree_os::Remove(dir, name, kind, error) && ok;
        break;
      case TreeEntry::Folder:  // could not be opened
      case TreeEntry::Foreign:
      case TreeEntry::Mount:
      case TreeEntry::Unknown:
        ok = false;
        break;
    }
  }
  return ok;
}

}  // namespace

namespace {

size_t RemoveTemporariesIn(const tree_os::Folder& dir, const std::function<bool(const tree_os::Folder&)>& mayEnter) {
  std::vector<std::string> names;
  if (!tree_os::List(dir, names)) return 0;
  size_t removed = 0;
  int error = 0;
  for (const std::string& name : names) {
    TreeEntry kind = tree_os::Inspect(dir, name);
    if (kind == TreeEntry::File && IsTemporaryName(name)) {
      removed += tree_os::Remove(dir, name, TreeEntry::File, error) ? 1 : 0;
    } else if (kind == TreeEntry::Folder) {
      const auto sub = tree_os::OpenFolder(dir, name, false, kind, error);
      if (sub && mayEnter(*sub)) removed += RemoveTemporariesIn(*sub, mayEnter);
    }
  }
  return removed;
}

}  // namespace

size_t ConfinedTree::RemoveStaleTemporaries() const {
  // Neither the protected folder nor a mount is entered, as by every other walk.
  if (!MayEnter(*rootFolder_)) return 0;
  return RemoveTemporariesIn(*rootFolder_, [this](const tree_os::Folder& f) { return MayEnter(f); });
}

bool ConfinedTree::DeleteContents(const std::string& folder) const {
  const Resolved r = Walk(Components(folder), false, nullptr);
  if (!r.folder) return r.stoppedAt == TreeEntry::Missing;
  return Sweep(*r.folder, true, [this](const tree_os::Folder& f) { return MayEnter(f); });
}

bool ConfinedTree::RemoveLinksWithin(const std::string& folder) const {
  const Resolved r = Walk(Components(folder), false, nullptr);
  if (!r.folder) return r.stoppedAt == TreeEntry::Missing;
  return Sweep(*r.folder, false, [this](const tree_os::Folder& f) { return MayEnter(f); });
}

namespace {

struct LeftCount {
  size_t count = 0;
  std::vector<std::string>& first;
  size_t keep;
  void Note(const std::string& path) {
    ++count;
    if (first.size() < keep) first.push_back(path);
  }
};

// Counts what stands in `dir`, reached as `at`, entering only the folders `mayEnter` lets in.
void CountLeft(const tree_os::Folder& dir, const std::string& at,
               const std::function<bool(const tree_os::Folder&)>& mayEnter, LeftCount& left) {
  std::vector<std::string> names;
  if (!tree_os::List(dir, names)) return left.Note(at);
  int error = 0;
  for (const std::string& name : names) {
    const std::string path = JoinPath(at, name);
    TreeEntry kind = tree_os::Inspect(dir, name);
    if (kind == TreeEntry::Folder) {
      const auto sub = tree_os::OpenFolder(dir, name, false, kind, error);
      if (sub && mayEnter(*sub)) {
        CountLeft(*sub, path, mayEnter, left);
        continue;
      }
    }
    if (kind == TreeEntry::Link || kind == TreeEntry::Foreign) left.Note(path + " (ссылка)");
    else if (kind != TreeEntry::Missing) left.Note(path);
  }
}

}  // namespace

size_t ConfinedTree::LeftWithin(const std::string& folder, std::vector<std::string>& first, size_t keep) const {
  LeftCount left{0, first, keep};
  const Resolved r = Walk(Components(folder), false, nullptr);
  if (r.folder)
    CountLeft(
        *r.folder, WithoutTrailingDelim(folder), [this](const tree_os::Folder& f) { return MayEnter(f); }, left);
  else if (r.stoppedAt != TreeEntry::Missing) left.Note(WithoutTrailingDelim(folder));
  return left.count;
}

}  // namespace pk
