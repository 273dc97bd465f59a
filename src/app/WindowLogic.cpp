// The main window's behaviour, independent of the toolkit that draws it.
#include "app/WindowLogic.h"

#include <climits>
#include <cstdlib>
#include <memory>
#include <utility>

#include "prepare/Installation.h"
#include "files/ConfinedTree.h"
#include "util/Errors.h"
#include "files/Files.h"
#include "util/Paths.h"
#include "settings/IniFile.h"

namespace pk {
namespace {

constexpr char kSettingsName[] = "Praktikon.cnf";
constexpr char kSection[] = "ARVK";
constexpr char kKey[] = "ARVK";

}  // namespace

bool ReadSystemCodeSetting(const std::string& fileName, SystemCode& code) {
  const TMyIniFile ini(fileName);
  const int32_t value = ini.ReadInteger(kSection, kKey, 0);
  // Its absolute value does not fit in 32 bits.
  if (value == INT32_MIN) return false;
  const int32_t r = std::abs(value) % 255;
  if (!ini.ValueExists(kSection, kKey) || !IsSystemCode(static_cast<unsigned>(r))) return false;
  code = static_cast<SystemCode>(r);
  return true;
}

TfrmDemo::TfrmDemo(IDemoView& view, IUserInterface& ui, ISystemServices& sys, SampleRunner runner,
                   std::string exeFolder)
    : view_(view), ui_(ui), sys_(sys), runner_(std::move(runner)), exeFolder_(std::move(exeFolder)) {}

void TfrmDemo::FormCreate() {
  view_.SetSampleIndex(0);
  busy_ = false;
  suppressHiResClick_ = false;
  selectionChanged_ = false;

  // Found from the current directory, the folder the program is started in.
  const InstallationFolders folders = ResolveInstallation(std::string());
  workRoot_ = folders.workRoot;
  templateDir_ = folders.templateDir;
  coderBinDir_ = folders.coderBinDir;
  if (const std::string missing = MissingInstallationPart(folders); !missing.empty()) FatalStop(missing);

  RestoreSystemCode();
  // The number, date and time conversions of the core use fixed separators and formats
  // ("." "." ":" dd.mm.yyyy hh:nn hh:nn:ss) whatever the user's regional settings, so there is
  // nothing process-wide left to set here.
}

void TfrmDemo::FatalStop(const std::string& reason) {
  ui_.ShowMessage("Аварийная остановка :" + reason);
  view_.HideForever();
  view_.RequestClose();
  ui_.ProcessMessages();
  ui_.ProcessMessages();
  view_.EndProcess();
  std::abort();  // a view whose EndProcess returned: nothing of the start-up may run on
}

bool TfrmDemo::FormCloseQuery() {
  if (busy_) {
    // A large archive takes minutes: the trainee sees that the close was heard.
    closePending_ = true;
    view_.SetStatus(ShownStatus());
    return false;
  }
  return true;
}

void TfrmDemo::SetStatus(const std::string& text) {
  status_ = text;
  view_.SetStatus(ShownStatus());
}

std::string TfrmDemo::ShownStatus() const {
  if (!closePending_) return status_;
  // The sample's number gives way to the note; the step or entry under way stays.
  const size_t lastBreak = status_.rfind(CR);
  const std::string under = lastBreak == std::string::npos ? status_ : status_.substr(lastBreak + 1);
  return std::string(kClosePendingNote) + (under.empty() ? std::string() : CR + under);
}

void TfrmDemo::FormClose() {
  // A settings file that cannot be written is reported, and the window closes all the same:
  // keeping the trainee in a window that cannot be closed would be worse than losing the choice.
  try {
    SaveSystemCode();
  } catch (const std::exception& e) {
    ShowException(e);
  }
}

bool TfrmDemo::FormKeyPress(char key) {
  if (key != 27) return false;
  if (!busy_) view_.RequestClose();
  return true;
}

void TfrmDemo::SetHiResByProgram(bool checked) {
  suppressHiResClick_ = true;
  view_.SetHiResChecked(checked);
  // A toolkit that reported the change has cleared the flag already; one that did not must
  // not leave it set, or the user's next click would be swallowed.
  suppressHiResClick_ = false;
}

void TfrmDemo::lbxUASystemClick() {
  if (busy_) {
    // The list stays usable during a run, but the run keeps its code: show that code's row
    // again rather than a row the code does not match.
    if (view_.SelectedRow() != RowForCode(systemCode_)) view_.SelectRow(RowForCode(systemCode_));
    return;
  }
  if (const auto code = DefaultCodeForRow(view_.SelectedRow())) systemCode_ = *code;
  const bool high = SystemByCode(systemCode_)->Resolution == Resolution::High;
  SetHiResByProgram(high);
  view_.SetHiResEnabled(high);
  view_.SetButtonsEnabled(true);
  selectionChanged_ = true;
}

void TfrmDemo::cbxHiResClick() {
  if (busy_) return;
  if (suppressHiResClick_) {
    suppressHiResClick_ = false;
    return;
  }
  if (const auto code = CodeForRow(view_.SelectedRow(), view_.HiResChecked())) systemCode_ = *code;
  else ui_.ShowMessage("Извините, ошибка!");
  selectionChanged_ = true;
}

void TfrmDemo::sttInfoClick() {
  view_.SetStatusVisible(false);
  view_.SetStatusEnabled(false);
}

void TfrmDemo::btnMakeClick() {
  if (busy_) return;
  // A close asked for during the run is carried out once the run has let go of the window,
  // also when the run ends by an exception.
  struct CloseWhenDone {
    TfrmDemo& form;
    ~CloseWhenDone() {
      if (form.closePending_ && !form.busy_) {
        form.closePending_ = false;
        form.view_.RequestClose();
      }
    }
  } closeWhenDone{*this};
  const RunSettings settings{systemCode_, workRoot_, templateDir_, coderBinDir_};
  runner_(settings, *this, ui_, sys_);
}

void TfrmDemo::btnRunClick() {
  if (busy_) return;
  const auto entry = SystemByCode(systemCode_);
  if (!entry) return;
  const std::string configFolder =
      std::string("..") + kPathDelim + "cnf." + std::string(entry->ConfigSuffix) + kPathDelim;
  const unsigned result = sys_.StartProgram(coderBinDir_ + "sondix.exe", {"/C", configFolder, "/aC"});
  if (result < 32) ui_.ShowMessage("Ошибка запуска:" + std::to_string(result));
}

void TfrmDemo::ShowException(const std::exception& e) {
  ui_.Ask(e.what(), std::string(kApplicationTitle), MsgButtons::Ok, MsgIcon::Error);
}

void TfrmDemo::RestoreSystemCode() {
  bool found = false;
  SystemCode code = 0;

  const std::string own = workRoot_ + "bin" + kPathDelim + kSettingsName;
  if (FileExists(own)) {
    if (ReadSystemCodeSetting(own, code)) found = true;
    else ui_.ShowMessage("Проверьте настройки в файле Praktikon.cnf\rСистема зондирования указана неверно!");
  }
  if (!found) {
    const std::string station = coderBinDir_ + "station.cnf";
    if (!FileExists(station)) ui_.ShowMessage("Рекомендуется сначала настроить программу Sondix");
    else if (ReadSystemCodeSetting(station, code)) found = true;
    else ui_.ShowMessage("Проверьте настройки в файле station.cnf\rСистема зондирования указана неверно!");
  }
  if (!found) return;

  systemCode_ = code;
  view_.SelectRow(RowForCode(code));
  switch (SystemByCode(code)->Resolution) {
    case Resolution::High:
      SetHiResByProgram(true);
      view_.SetHiResEnabled(true);
      break;
    case Resolution::Low:
      view_.SetHiResEnabled(true);
      break;
    case Resolution::None:
      break;
  }
  view_.SetButtonsEnabled(true);
}

void TfrmDemo::SaveSystemCode() {
  if (!selectionChanged_) return;
  // Through the installation's tree when the program runs in it, so that a link on the way to
  // the file (bin itself, or a link at its name) is never written through.
  std::unique_ptr<ConfinedTree> tree;
  if (!workRoot_.empty() && exeFolder_.starts_with(workRoot_)) tree = std::make_unique<ConfinedTree>(workRoot_);
  TMyIniFile ini = tree ? TMyIniFile(exeFolder_ + kSettingsName, *tree) : TMyIniFile(exeFolder_ + kSettingsName);
  ini.WriteInteger(kSection, kKey, systemCode_);
}

}  // namespace pk
