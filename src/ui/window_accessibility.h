// What assistive technology is told about the main window beyond Qt's defaults: the window is
// a frame named by its title; every control is named by the words a sighted player reads
// (without shortcut marks); both gender options carry the gender label; a greyed-out
// Direct3D choice says why; and a change of language is announced.
#pragma once

#include <QString>
#include <QWidget>

class QComboBox;

namespace launcher {

// Installs, once per process, the launcher's accessibility pieces: the frame role of its
// window class and the password text filter. Runs before the first window is built.
void InstallWindowAccessibility();

// A hidden, zero-sized child that speaks a sentence: each Announce shows it anew with the
// sentence as its name, which screen readers present as a notification.
class Announcer final : public QWidget {
  Q_OBJECT
 public:
  explicit Announcer(QWidget* window);
  void Announce(const QString& sentence);
};

// What the window's controls are called and described in the language now applied: the
// disabled-reason of the Direct3D choice is passed in (a language text), the rest comes from
// the captions the controls show.
struct AccessibleWords {
  QString d3dUnavailable;
};
void NameControls(QWidget& window, const AccessibleWords& words);

// Tells assistive technology that the language box changed the window's language: the box's
// value and the window's title, and the sentence through the announcer.
void AnnounceLanguage(QWidget& window, QComboBox& box, Announcer& announcer,
                      const QString& sentence);

}  // namespace launcher
