// The program: everything happens in Main.
#include <QApplication>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  return 0;
}
