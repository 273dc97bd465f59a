// The display's DPI for the main window: awareness, the DPI a window is shown at, and the
// outer size of a frame around a client area scaled to it. Handles are HWNDs, declared without
// <windows.h>.
#pragma once

namespace pk {

inline constexpr unsigned kDesignDpi = 96;  // the DPI the layout's numbers are written for

// Per-monitor awareness for a copy started without the manifest that asks for it.
void BecomeDpiAware();

// The DPI `window` is shown at; the system's DPI where Windows has none per window.
unsigned DpiOf(void* window);

// A length of the layout at `dpi`.
int ScaleToDpi(int value, unsigned dpi);

struct OuterSize {
  int width;
  int height;
};

// The size of a window of this style and extended style around a client area of the given
// size, with the frame's metrics at `dpi`.
OuterSize FrameAround(int clientWidth, int clientHeight, unsigned long style, unsigned long exStyle, unsigned dpi);

}  // namespace pk
