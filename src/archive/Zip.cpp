// TZip: the archive component's construction and state. Reading the directory is in
// ZipDirectory.cpp, extraction in ZipExtract.cpp.
#include "archive/Zip.h"

#include "archive/ZipState.h"
#include "zipformat/ZipNames.h"

namespace pk {

// Both references are kept, not owned, so they must outlive this object.
TZip::TZip(IUserInterface& ui, ISystemServices& sys) : ui_(ui), sys_(sys), state_(new State) {}

TZip::~TZip() {
  // The handles belong to the process, so destroying one TZip unloads the library for every other
  // one too.
  UnloadLibraries();
  delete state_;
}

int32_t TZip::EntryCount() const { return static_cast<int32_t>(state_->Entries.size()); }

TFileInfo TZip::GetEntry(int32_t index) const {
  // With three entries, 0 to 2 pass, while -1 and 3 raise.
  if (index < 0 || index >= EntryCount()) throw ZipException("Ошибка диапазона индекса");
  return state_->Entries[static_cast<size_t>(index)];
}

// A negative index becomes a huge size_t, so at() throws std::out_of_range, not ZipException.
// ClearEntries invalidates the reference.
const TFileInfo& TZip::Entry(int32_t index) const { return state_->Entries.at(static_cast<size_t>(index)); }

void TZip::ClearEntries() {
  state_->Entries.clear();
  // Goes together with the entries it was built from; path and end record stay.
  state_->NameIndex.clear();
  state_->NameIndexBuilt = false;
}

MsgAnswer TZip::Ask(const std::string& text, MsgButtons buttons, MsgIcon icon, int defaultButton) {
  return ui_.Ask(text, std::string(kApplicationTitle), buttons, icon, defaultButton);
}

const std::string& TZip::ArchivePath() const { return state_->Path; }
const TEOCHInfo& TZip::EndRecord() const { return state_->EndRecord; }
bool TZip::NamesAreOem() const { return state_->NamesAreOem; }
int32_t TZip::ArchiveDataOffset() const { return state_->DataOffset; }

std::string TZip::OemToAnsiText(std::string_view text) const {
  // NamesAreOem must already be set for this archive.
  return zipformat::DecodeText(text, false, state_->NamesAreOem);
}

}  // namespace pk
