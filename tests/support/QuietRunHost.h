// The window's side of a run for tests and benchmarks that only want the run's files: the
// status panel is dropped, and the window's flags are kept as the run sets them.
#pragma once

#include <string>

#include "prepare/SampleRun.h"

namespace pk::test {

struct QuietRunHost : IRunHost {
  bool busy = false, hiRes = true;
  bool Busy() const override { return busy; }
  void SetBusy(bool b) override { busy = b; }
  void SetStatus(const std::string&) override {}
  void SetStatusVisible(bool) override {}
  void SetStatusEnabled(bool) override {}
  bool HiResEnabled() const override { return hiRes; }
  void SetHiResEnabled(bool e) override { hiRes = e; }
  int SampleIndex() const override { return 0; }
};

}  // namespace pk::test
