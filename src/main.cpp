// The program: Qt's application object, the message boxes, then the start-up sequence.
#include <QApplication>

#include "app/main_window.h"
#include "app/qt_message_box.h"
#include "app/startup.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  launcher::QtMessageBox boxes;
  launcher::SetMessageBoxService(&boxes);
  launcher::SetMainWindowFactory(launcher::ShowMainWindow);
  // The program lives as long as its main window; a refused start ends it at once.
  if (!launcher::Main()) return 0;
  if (QApplication::topLevelWidgets().isEmpty()) return 0;
  return QApplication::exec();
}
