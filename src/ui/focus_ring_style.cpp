/*
 * A QProxyStyle that draws a highlight-coloured ring. For focus rectangles the ring takes the
 * place of the base drawing. For line edit frames, push button bevels and combo boxes the base
 * draws first and the ring goes on top, but only while the widget has keyboard focus. UseFocusRing
 * puts one instance on a window and on its current children.
 */
#include "ui/focus_ring_style.h"

#include <QPainter>
#include <QStyleOption>
#include <QWidget>

namespace launcher {

namespace {

void DrawRing(const QRect& rect, const QStyleOption* option, QPainter* painter) {
  painter->save();
  // Turning antialiasing off and using a miter join keep the corners square and on whole pixels.
  painter->setRenderHint(QPainter::Antialiasing, false);
  QPen pen(option->palette.color(QPalette::Highlight), kFocusRingWidth);
  pen.setJoinStyle(Qt::MiterJoin);
  painter->setPen(pen);
  painter->setBrush(Qt::NoBrush);
  // The pen straddles the path: inset by half its width so the ring stays inside the rect.
  const int half = kFocusRingWidth / 2;
  // With width 2, half is 1, so a 100×30 rect at (0,0) is drawn as 98×28 at (1,1).
  painter->drawRect(rect.adjusted(half, half, -half, -half));
  painter->restore();
}

// The option's focus state and the widget's own hasFocus must both hold; a null widget never gets
// a ring.
bool HasKeyboardFocus(const QStyleOption* option, const QWidget* widget) {
  return (option->state & QStyle::State_HasFocus) && widget != nullptr && widget->hasFocus();
}

}  // namespace

void FocusRingStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                   QPainter* painter, const QWidget* widget) const {
  if (element == PE_FrameFocusRect) {
    // Options and buttons: the ring around their caption or face.
    DrawRing(option->rect, option, painter);
    return;
  }
  QProxyStyle::drawPrimitive(element, option, painter, widget);
  if (element == PE_FrameLineEdit && HasKeyboardFocus(option, widget))
    DrawRing(option->rect, option, painter);
}

void FocusRingStyle::drawControl(ControlElement element, const QStyleOption* option,
                                 QPainter* painter, const QWidget* widget) const {
  QProxyStyle::drawControl(element, option, painter, widget);
  if (element == CE_PushButtonBevel && HasKeyboardFocus(option, widget))
    DrawRing(option->rect, option, painter);
}

void FocusRingStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                        QPainter* painter, const QWidget* widget) const {
  QProxyStyle::drawComplexControl(control, option, painter, widget);
  if (control == CC_ComboBox && HasKeyboardFocus(option, widget))
    DrawRing(option->rect, option, painter);
}

void UseFocusRing(QWidget* window) {
  // The window becomes the style's parent and deletes it. Children created after this call keep
  // their former style.
  auto* style = new FocusRingStyle;  // over the application's own style
  style->setParent(window);
  window->setStyle(style);
  for (QWidget* child : window->findChildren<QWidget*>()) child->setStyle(style);
}

}  // namespace launcher
