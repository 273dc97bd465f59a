// The main window's behaviour: system choice, the check box, the two buttons, the status
// panel, restoring and saving the choice. No toolkit here: a view shows the state.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "catalogue/SystemCatalogue.h"
#include "platform/Platform.h"
#include "prepare/SampleRun.h"

namespace pk {

// What the logic needs from the window. Changes made through this interface are the
// program's own: a toolkit that reports them as events (a check box click, say) may do so,
// and the logic copes with both kinds of toolkit.
class IDemoView {
 public:
  virtual ~IDemoView() = default;

  virtual void SelectRow(int row) = 0;  // -1: no row
  virtual int SelectedRow() const = 0;  // -1 when none
  virtual void SetHiResChecked(bool checked) = 0;
  virtual bool HiResChecked() const = 0;
  virtual void SetHiResEnabled(bool enabled) = 0;
  virtual bool HiResEnabled() const = 0;
  virtual void SetButtonsEnabled(bool enabled) = 0;  // btnMake and btnRun together
  virtual void SetStatus(const std::string& text) = 0;
  virtual void SetStatusVisible(bool visible) = 0;
  virtual void SetStatusEnabled(bool enabled) = 0;
  virtual int SampleIndex() const = 0;
  virtual void SetSampleIndex(int index) = 0;

  // Asks the window to close through its normal path (FormCloseQuery, FormClose); it may
  // happen later, once the window's queue is served.
  virtual void RequestClose() = 0;
  // The window will never be shown.
  virtual void HideForever() = 0;
  // Ends the process with status 0. Never returns (a test's view throws instead).
  [[noreturn]] virtual void EndProcess() = 0;
};

// The sample preparation run; the program hands in PrepareSample, tests a fake.
using SampleRunner = std::function<void(const RunSettings&, IRunHost&, IUserInterface&, ISystemServices&)>;

class TfrmDemo : public IRunHost {
 public:
  // exeFolder: folder of the program's executable, ending with the separator; the choice is
  // saved there.
  TfrmDemo(IDemoView& view, IUserInterface& ui, ISystemServices& sys, SampleRunner runner, std::string exeFolder);

  // Window events.
  void FormCreate();
  // Whether a close may go ahead now. During a run it is deferred: the window closes as soon
  // as the run is over, because the run still uses it.
  bool FormCloseQuery();
  void FormClose();
  // Returns true when the key was consumed.
  bool FormKeyPress(char key);
  void lbxUASystemClick();
  void cbxHiResClick();
  void sttInfoClick();
  void btnMakeClick();
  void btnRunClick();

  [[noreturn]] void FatalStop(const std::string& reason);

  // Reports an exception that no handler caught: error icon, application title, its text.
  void ShowException(const std::exception& e);

  SystemCode Code() const { return systemCode_; }
  const std::string& WorkRoot() const { return workRoot_; }
  const std::string& TemplateDir() const { return templateDir_; }
  const std::string& CoderBinDir() const { return coderBinDir_; }
  bool SelectionChanged() const { return selectionChanged_; }
  bool SuppressHiResClick() const { return suppressHiResClick_; }
  bool ClosePending() const { return closePending_; }

  // IRunHost
  bool Busy() const override { return busy_; }
  void SetBusy(bool busy) override { busy_ = busy; }
  void SetStatus(const std::string& text) override;
  void SetStatusVisible(bool visible) override { view_.SetStatusVisible(visible); }
  void SetStatusEnabled(bool enabled) override { view_.SetStatusEnabled(enabled); }
  bool HiResEnabled() const override { return view_.HiResEnabled(); }
  void SetHiResEnabled(bool enabled) override { view_.SetHiResEnabled(enabled); }
  int SampleIndex() const override { return view_.SampleIndex(); }

 private:
  void RestoreSystemCode();
  void SaveSystemCode();
  // The program changes the check box; a click it may cause is not the user's.
  void SetHiResByProgram(bool checked);
  // The run's status as the panel shows it: with a close pending, its first line says so.
  std::string ShownStatus() const;

  IDemoView& view_;
  IUserInterface& ui_;
  ISystemServices& sys_;
  SampleRunner runner_;
  std::string exeFolder_;

  SystemCode systemCode_ = 0;
  std::string coderBinDir_;
  std::string workRoot_;
  std::string templateDir_;
  bool busy_ = false;
  bool selectionChanged_ = false;
  bool suppressHiResClick_ = false;
  bool closePending_ = false;
  std::string status_;  // the run's last status text
};

// The status panel's first line while a close waits for the run to end.
inline constexpr std::string_view kClosePendingNote = "Окно закроется после подготовки";

// Reads the code from a settings file: section ARVK, key ARVK, |value| mod 255, accepted when
// the key is present and the result is at most 10.
bool ReadSystemCodeSetting(const std::string& fileName, SystemCode& code);

}  // namespace pk
