// Message boxes (module mAPI): ShowMessage and ShowMessageFor with the Windows style flags and
// button codes. The box itself is drawn by the MessageBoxService they are given: the
// application's context holds the Qt one of the window layer, tests hand over a recording
// double, and what has neither writes to stderr (LastResortMessageBoxes).
#pragma once

#include <cstdint>

#include "base/types.h"

class QWidget;

namespace launcher {

using WindowHandle = QWidget*;

// Style flags (low nibble: buttons; next: icon; then the default button).
inline constexpr std::int32_t MB_OK = 0x00;
inline constexpr std::int32_t MB_OKCANCEL = 0x01;
inline constexpr std::int32_t MB_ABORTRETRYIGNORE = 0x02;
inline constexpr std::int32_t MB_YESNOCANCEL = 0x03;
inline constexpr std::int32_t MB_YESNO = 0x04;
inline constexpr std::int32_t MB_RETRYCANCEL = 0x05;
inline constexpr std::int32_t MB_ICONERROR = 0x10;
inline constexpr std::int32_t MB_ICONQUESTION = 0x20;
inline constexpr std::int32_t MB_ICONWARNING = 0x30;
inline constexpr std::int32_t MB_ICONINFORMATION = 0x40;
inline constexpr std::int32_t MB_DEFBUTTON2 = 0x100;
inline constexpr std::int32_t MB_DEFBUTTON3 = 0x200;

// Button codes returned.
inline constexpr std::int32_t IDOK = 1;
inline constexpr std::int32_t IDCANCEL = 2;
inline constexpr std::int32_t IDABORT = 3;
inline constexpr std::int32_t IDRETRY = 4;
inline constexpr std::int32_t IDIGNORE = 5;
inline constexpr std::int32_t IDYES = 6;
inline constexpr std::int32_t IDNO = 7;

enum class MessageIcon { None, Error, Question, Warning, Information };

// What a style asks for: the buttons (as their codes, in display order), the icon and the
// button that Enter presses. Unknown button sets fall back to OK alone, as Windows does.
struct MessageStyle {
  std::vector<std::int32_t> buttons;
  MessageIcon icon = MessageIcon::None;
  std::int32_t defaultButton = IDOK;
  // The answer when the box is dismissed without a button (Escape, the close box).
  std::int32_t escapeButton = IDOK;
};
MessageStyle DecodeMessageStyle(std::int32_t style);

struct MessageRequest {
  WindowHandle owner = nullptr;
  Text text;
  std::int32_t style = 0;
  Text caption;  // never empty: the application title stands in for a missing one
};

class MessageBoxService {
 public:
  virtual ~MessageBoxService() = default;
  // Shows the box modally and returns the code of the button pressed.
  virtual std::int32_t Show(const MessageRequest& request) = 0;
  // The window that is active now, or null; owner of boxes shown through ShowMessage.
  virtual WindowHandle ActiveWindow() = 0;
};

// Writes the box to stderr and answers with its escape button: what shows a box before a
// window exists, or where no service was handed down.
MessageBoxService& LastResortMessageBoxes();

// A box owned by the service's active window.
std::int32_t ShowMessage(MessageBoxService& boxes, TextView text, std::int32_t style,
                         TextView caption = {});
std::int32_t ShowMessageFor(MessageBoxService& boxes, WindowHandle owner, TextView text,
                            std::int32_t style, TextView caption = {});

}  // namespace launcher
