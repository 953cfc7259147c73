// The words of a caption as a sighted player reads them, without its keyboard-shortcut marks:
// what assistive technology is given as the control's name.
#pragma once

#include <QString>

namespace launcher {

// Removes the shortcut marks of a caption: a leading "&C." (or "&C．") prefix whole, a
// "(&C)" suffix in ASCII or full-width brackets whole, every other single "&", and "&&"
// becomes one "&". "&C.启动游戏" gives "启动游戏", "ゲーム開始(&S)" gives "ゲーム開始",
// "Su&bmit" gives "Submit", "Save && go" gives "Save & go".
QString StripMnemonic(const QString& caption);

// A label's words as the name of what it labels: without shortcut marks, blanks and a final
// ":" or "：" ("Character gender:" gives "Character gender").
QString LabelWords(const QString& caption);

}  // namespace launcher
