// The window's keyboard rules beyond Qt's own: the checked option of a group is the group's
// one Tab stop, and Enter (main or keypad) presses the focused button.
#pragma once

#include <QObject>

#include <vector>

class QAbstractButton;
class QRadioButton;

namespace launcher {

// Keeps the checked option of a group of radio buttons as the group's only Tab stop, however
// it was checked (the player, the settings, the program); with none checked, the first
// enabled one. Arrow keys still move the check within the group, as Qt does.
class RadioTabStop final : public QObject {
 public:
  RadioTabStop(std::vector<QRadioButton*> group, QObject* parent);
  // Gives the Tab stop to the checked option now.
  void Update();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::vector<QRadioButton*> group_;
};

// Makes Enter and keypad Enter press a button while it has the focus, once per press (a held
// key does not repeat the click).
void PressOnEnter(QAbstractButton* button);

}  // namespace launcher
