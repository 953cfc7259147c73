// Window routines of the language handling (module mFormEnhance): a window's big and small icon
// from the bytes of an icon file, and a combo box drop-down that fits its items.
#pragma once

#include <cstdint>
#include <optional>

#include <QImage>

#include "base/types.h"

class QComboBox;
class QWidget;

namespace launcher {

// The icon sizes the window system asks for (SM_CXICON, SM_CXSMICON), in logical pixels.
inline constexpr std::int32_t kBigIconSize = 32;
inline constexpr std::int32_t kSmallIconSize = 16;

// Chooses and decodes the big and the small icon from icon file bytes, each scaled to its
// wanted size: 0 on success, -1 on failure (the outputs are then left empty).
std::int32_t PickIconsFromFile(const Bytes& file, QImage& bigIcon, QImage& smallIcon,
                               std::int32_t bigSize = kBigIconSize,
                               std::int32_t smallSize = kSmallIconSize);

// Gives the window both icons; with `alsoOwner` the application (the task bar's window) gets
// them too. An unusable file leaves every icon as it was and gives false.
bool SetFormIcon(QWidget* window, const Bytes& file, bool alsoOwner);

// The drop-down width for a longest item of `longestItem` pixels (+ 30 for the margin and the
// scroll bar), capped at the screen width - 30; none when the current width already suffices.
std::optional<std::int32_t> WidenedDropDownWidth(std::int32_t longestItem,
                                                 std::int32_t currentWidth,
                                                 std::int32_t screenWidth);

// The list height of a combo whose top lies `top` pixels below the screen's top: the larger
// of the space below and above it, less 32 pixels each.
std::int32_t LengthenedListHeight(std::int32_t screenHeight, std::int32_t top);

// Widens the drop-down of a combo box to its longest item; false when the widget is no combo
// box, it has no items or no window, or the width could not be set.
bool WidenComboDropDown(QWidget* combo);
// Lets the drop-down list open as far as the larger space above or below the combo allows.
void LengthenComboDropDown(QComboBox* combo);
void FitComboDropDown(QComboBox* combo);

// The drop-down width a combo box opens with now.
std::int32_t DropDownWidth(const QComboBox* combo);

}  // namespace launcher
