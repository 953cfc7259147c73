// The program: Qt's application object, the message boxes, the application's context, then the
// start-up sequence.
#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "app/startup.h"
#include "config/password_keeper.h"
#include "platform/keyring.h"
#include "ui/main_window.h"
#include "ui/qt_message_box.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  // The standard buttons of the message boxes (Yes, No, OK) speak the system's language, as
  // the system's own message boxes do; without a translation they stay in English.
  QTranslator standardButtons;
  if (standardButtons.load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QApplication::installTranslator(&standardButtons);
  }
  launcher::QtMessageBox boxes;
  launcher::AppContext context;
  context.boxes = &boxes;
  // The password rests in the desktop's keyring where one answers.
  launcher::platform::SystemKeyring keyring(launcher::kKeyringService, launcher::kKeyringWait);
  context.passwords.UseKeyring(&keyring);
  // The program lives as long as its main window; a refused start ends it at once.
  // The window opens: the locale Wine may lack is made meanwhile, off the window's thread.
  const auto showWindow = [&context] {
    context.platformShell.StartWineLocale();
    launcher::ShowMainWindow(context);
  };
  if (!launcher::Main(context, showWindow)) return 0;
  if (QApplication::topLevelWidgets().isEmpty()) return 0;
  return QApplication::exec();
}
