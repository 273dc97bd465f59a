// The main window's controls: their table, their creation in tab order with their hints, and
// their positions, fonts and picture at a DPI. Handles are HWNDs and an HINSTANCE, declared
// without <windows.h>.
#pragma once

#include <string>
#include <string_view>

namespace pk {

inline constexpr int kClientWidth = 225;  // the client area at the design DPI
inline constexpr int kClientHeight = 263;
inline constexpr int kIconId = 1;  // the program's icon in its resources

class DemoLayout {
 public:
  // Creates the controls of the table inside `window`, in tab order with sttInfo on top and
  // hidden, fills the two lists and gives the controls their hints.
  void CreateControls(void* window, void* instance);

  // Positions, fonts, row heights and the picture for `dpi`; the previous fonts and picture
  // are released.
  void Apply(unsigned dpi);

 private:
  void* window_ = nullptr;
  void* instance_ = nullptr;
  void* tips_ = nullptr;
  void* font_ = nullptr;
  void* bold_ = nullptr;
  void* image_ = nullptr;
};

}  // namespace pk
