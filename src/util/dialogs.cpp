/*
 * Turns Windows-style message box flags into a description of the box and passes each box to a
 * MessageBoxService. ShowMessage uses the service's active window as the owner and goes through
 * ShowMessageFor, which builds the request. The fallback service prints the box to stderr and
 * answers with the escape button that DecodeMessageStyle picks.
 */
#include "util/dialogs.h"

#include <cstdio>

#include "base/utf.h"
#include "util/app_info.h"

namespace launcher {

namespace {

class StderrMessageBox final : public MessageBoxService {
 public:
  std::int32_t Show(const MessageRequest& request) override {
    std::fprintf(stderr, "[%s] %s\n", ToUtf8(request.caption).c_str(),
                 ToUtf8(request.text).c_str());
    // Nobody can press a button here, so the answer is what dismissing the box gives: MB_YESNO
    // yields IDNO, and plain MB_OK yields IDOK.
    return DecodeMessageStyle(request.style).escapeButton;
  }
  WindowHandle ActiveWindow() override { return nullptr; }
};

}  // namespace

MessageBoxService& LastResortMessageBoxes() {
  // Process-wide: the last resort before a window exists, and it holds nothing.
  static StderrMessageBox box;
  return box;
}

MessageStyle DecodeMessageStyle(std::int32_t style) {
  MessageStyle s;
  switch (style & 0x0F) {
    case MB_OKCANCEL: s.buttons = {IDOK, IDCANCEL}; s.escapeButton = IDCANCEL; break;
    case MB_ABORTRETRYIGNORE:
      s.buttons = {IDABORT, IDRETRY, IDIGNORE};
      s.escapeButton = IDABORT;
      break;
    case MB_YESNOCANCEL: s.buttons = {IDYES, IDNO, IDCANCEL}; s.escapeButton = IDCANCEL; break;
    // Windows offers no Escape on Yes/No; closing such a box can only mean No.
    case MB_YESNO: s.buttons = {IDYES, IDNO}; s.escapeButton = IDNO; break;
    case MB_RETRYCANCEL: s.buttons = {IDRETRY, IDCANCEL}; s.escapeButton = IDCANCEL; break;
    default: s.buttons = {IDOK}; s.escapeButton = IDOK; break;
  }
  switch (style & 0xF0) {
    case MB_ICONERROR: s.icon = MessageIcon::Error; break;
    case MB_ICONQUESTION: s.icon = MessageIcon::Question; break;
    case MB_ICONWARNING: s.icon = MessageIcon::Warning; break;
    case MB_ICONINFORMATION: s.icon = MessageIcon::Information; break;
    default: s.icon = MessageIcon::None; break;
  }
  // The third nibble picks the default button by position: MB_DEFBUTTON2 (0x100) gives index 1, so
  // a Yes/No/Cancel box defaults to IDNO. An index past the buttons, such as MB_DEFBUTTON3 on an
  // OK/Cancel box (index 2 of 2), falls back to the first button.
  const std::size_t index = (style & 0xF00) >> 8;
  s.defaultButton = index < s.buttons.size() ? s.buttons[index] : s.buttons.front();
  return s;
}

std::int32_t ShowMessageFor(MessageBoxService& boxes, WindowHandle owner, TextView text,
                            std::int32_t style, TextView caption) {
  MessageRequest request;
  request.owner = owner;
  request.text = Text(text);
  request.style = style;
  request.caption = caption.empty() ? GetAppTitle() : Text(caption);
  return boxes.Show(request);
}

std::int32_t ShowMessage(MessageBoxService& boxes, TextView text, std::int32_t style,
                         TextView caption) {
  return ShowMessageFor(boxes, boxes.ActiveWindow(), text, style, caption);
}

}  // namespace launcher
