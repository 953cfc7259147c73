// What a language puts on a window, as the window offers it: the language application decides
// the texts, font, colour and images; the window (a widget adapter in ui/, a fake in tests)
// only shows them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/types.h"

namespace launcher {

// The font value of a language ("name,size,charset"): fields that are missing keep their start
// values (empty name, size 0, character set 0).
struct LanguageFont {
  Text name;
  std::int32_t size = 0;
  std::int32_t charset = 0;
};

// A control by its object name; `index` picks one member of a control array (-1: no array).
struct ControlName {
  std::string_view name;
  std::int32_t index = -1;
};

// The network and Direct3D frames show these built-in captions unless the language file has
// texts of their own for them.
inline constexpr TextView kNetFrameCaption = u"网络设置";
inline constexpr TextView kD3DFrameCaption = u"Direct3D 版本设置";

// What a language changes in the look of a window and of every control on it; a part that is
// none stays as the control has it.
struct LanguageLook {
  std::optional<Text> fontName;
  std::optional<std::int32_t> fontSize;  // points
  std::optional<std::int32_t> charset;   // the font's character set
  std::optional<std::uint32_t> colour;   // background, 0xRRGGBB
};

// Any window a language is put on.
class LanguageView {
 public:
  virtual ~LanguageView() = default;
  // The window gets the colour, every control the whole look.
  virtual void SetLook(const LanguageLook& look) = 0;
};

// The main window besides: its title, logo, icon, captions and the update button.
class MainWindowLanguageView : public LanguageView {
 public:
  virtual void SetTitle(TextView title) = 0;
  // Draws image file bytes onto the logo box (bytes that are no image leave it as it was).
  virtual void SetLogo(const Bytes& image) = 0;
  // Gives the window and the application the icons of icon file bytes.
  virtual void SetIcon(const Bytes& iconFile) = 0;
  // The caption of a frame, label or button; a name no control has is passed over.
  virtual void SetCaption(ControlName control, TextView caption) = 0;
  virtual void ShowUpdateButton(bool shown) = 0;
};

}  // namespace launcher
