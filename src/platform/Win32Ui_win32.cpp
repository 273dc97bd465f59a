// Message boxes, questions, the masked password input and the message pump on Win32.
#include <windows.h>

#include <string>
#include <vector>

#include "platform/Win32Ui_win32.h"
#include "util/WideText_win32.h"

namespace pk {
namespace {

HWND Owner() {
  HWND owner = static_cast<HWND>(MainWindow());
  return owner && IsWindow(owner) ? owner : nullptr;
}

int Box(const std::string& text, const std::string& caption, UINT flags) {
  HWND owner = Owner();
  // Without a window to own the box it still has to stop the whole program.
  if (!owner) flags |= MB_TASKMODAL;
  return MessageBoxW(owner, Wide(text).c_str(), Wide(caption).c_str(), flags);
}

// The password dialog, laid out in dialog units and built in memory.
class DialogTemplate {
 public:
  void Header(DWORD style, WORD count, short cx, short cy, const wchar_t* font, WORD points) {
    Dword(style);
    Dword(0);  // extended style
    Word(count);
    Word(0);
    Word(0);
    Word(static_cast<WORD>(cx));
    Word(static_cast<WORD>(cy));
    Word(0);  // no menu
    Word(0);  // predefined dialog class
    Word(0);  // caption set at run time
    Word(points);
    Text(font);
  }
  void Item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD atom) {
    while (data_.size() % 2) data_.push_back(0);  // DWORD alignment (in WORDs)
    Dword(style | WS_CHILD | WS_VISIBLE);
    Dword(0);
    Word(static_cast<WORD>(x));
    Word(static_cast<WORD>(y));
    Word(static_cast<WORD>(cx));
    Word(static_cast<WORD>(cy));
    Word(id);
    Word(0xFFFF);  // a predefined class, by atom
    Word(atom);
    Word(0);  // no text: set at run time
    Word(0);  // no creation data
  }
  const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(data_.data()); }

 private:
  void Word(WORD w) { data_.push_back(w); }
  void Dword(DWORD d) {
    Word(LOWORD(d));
    Word(HIWORD(d));
  }
  void Text(const wchar_t* s) {
    do Word(static_cast<WORD>(*s));
    while (*s++);
  }
  std::vector<WORD> data_;
};

constexpr WORD kPromptId = 100;
constexpr WORD kPasswordId = 101;

struct PasswordState {
  std::wstring prompt;
  std::wstring answer;
};

INT_PTR CALLBACK PasswordProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG: {
      auto* state = reinterpret_cast<PasswordState*>(lp);
      SetWindowLongPtrW(dlg, DWLP_USER, lp);
      SetWindowTextW(dlg, Wide(kApplicationTitle).c_str());
      SetDlgItemTextW(dlg, kPromptId, state->prompt.c_str());
      SetDlgItemTextW(dlg, IDOK, L"OK");
      SetDlgItemTextW(dlg, IDCANCEL, Wide("Отмена").c_str());
      SetFocus(GetDlgItem(dlg, kPasswordId));
      return FALSE;
    }
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK) {
        auto* state = reinterpret_cast<PasswordState*>(GetWindowLongPtrW(dlg, DWLP_USER));
        HWND edit = GetDlgItem(dlg, kPasswordId);
        std::wstring text(static_cast<size_t>(GetWindowTextLengthW(edit)) + 1, L'\0');
        text.resize(static_cast<size_t>(GetWindowTextW(edit, text.data(), static_cast<int>(text.size()))));
        state->answer = text;
        EndDialog(dlg, IDOK);
        return TRUE;
      }
      if (LOWORD(wp) == IDCANCEL) {
        EndDialog(dlg, IDCANCEL);
        return TRUE;
      }
      break;
  }
  return FALSE;
}

class Win32Ui final : public IUserInterface {
 public:
  void ShowMessage(const std::string& text) override { Box(text, std::string(kApplicationTitle), MB_OK); }

  MsgAnswer Ask(const std::string& text, const std::string& caption, MsgButtons buttons, MsgIcon icon,
                int defaultButton) override {
    UINT flags = 0;
    switch (buttons) {
      case MsgButtons::Ok:
        flags = MB_OK;
        break;
      case MsgButtons::OkCancel:
        flags = MB_OKCANCEL;
        break;
      case MsgButtons::YesNo:
        flags = MB_YESNO;
        break;
      case MsgButtons::YesNoCancel:
        flags = MB_YESNOCANCEL;
        break;
    }
    switch (icon) {
      case MsgIcon::None:
        break;
      case MsgIcon::Information:
        flags |= MB_ICONINFORMATION;
        break;
      case MsgIcon::Question:
        flags |= MB_ICONQUESTION;
        break;
      case MsgIcon::Stop:
        flags |= MB_ICONSTOP;
        break;
      case MsgIcon::Error:
        flags |= MB_ICONERROR;
        break;
    }
    static constexpr UINT kDefaults[] = {MB_DEFBUTTON1, MB_DEFBUTTON2, MB_DEFBUTTON3};
    if (defaultButton >= 0 && defaultButton < 3) flags |= kDefaults[defaultButton];
    switch (Box(text, caption, flags)) {
      case IDOK:
        return MsgAnswer::Ok;
      case IDYES:
        return MsgAnswer::Yes;
      case IDNO:
        return MsgAnswer::No;
      default:
        return MsgAnswer::Cancel;
    }
  }

  std::string AskPassword(const std::string& prompt) override {
    DialogTemplate t;
    t.Header(DS_MODALFRAME | DS_CENTER | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU, 4, 200, 66, L"MS Shell Dlg",
             8);
    t.Item(SS_LEFT | SS_NOPREFIX, 7, 7, 186, 18, kPromptId, 0x0082);
    t.Item(ES_PASSWORD | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 7, 27, 186, 12, kPasswordId, 0x0081);
    t.Item(BS_DEFPUSHBUTTON | WS_TABSTOP, 87, 46, 50, 14, IDOK, 0x0080);
    t.Item(BS_PUSHBUTTON | WS_TABSTOP, 143, 46, 50, 14, IDCANCEL, 0x0080);
    PasswordState state{Wide(prompt), {}};
    const INT_PTR result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), t.Get(), Owner(), PasswordProc,
                                                   reinterpret_cast<LPARAM>(&state));
    return result == IDOK ? Narrow(state.answer) : std::string();
  }

  void ProcessMessages() override { PumpPendingMessages(); }
};

}  // namespace

IUserInterface& Win32UserInterface() {
  static Win32Ui ui;
  return ui;
}

bool PumpPendingMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // The loop that owns the program has to see it too.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return false;
    }
    HWND main = Owner();
    if (main && IsDialogMessageW(main, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return true;
}

}  // namespace pk
