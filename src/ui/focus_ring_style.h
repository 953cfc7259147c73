// A focus indicator a player can find at a glance: the style draws a solid ring two pixels wide
// in the palette's highlight colour around whatever control has the keyboard focus (text
// boxes, buttons, options, the language box), in place of the faint one-pixel hint.
#pragma once

#include <QProxyStyle>

namespace launcher {

inline constexpr int kFocusRingWidth = 2;

class FocusRingStyle final : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override;
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                          QPainter* painter, const QWidget* widget) const override;
};

// Gives a window and its controls the focus ring style (owned by the window).
void UseFocusRing(QWidget* window);

}  // namespace launcher
