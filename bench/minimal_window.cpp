// The floor for the start-up benchmark: the least a Qt Widgets program does to show a window
// with one text box. Once the window is shown and its pending events are handled (as the
// launcher does before its first log line after showing its window), it appends "shown" to
// the file named by its argument, which the driver waits for; then it runs until it is killed.
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>

#include <cstdio>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: minimal_window <marker file>\n");
    return 2;
  }
  QMainWindow window;
  window.setCentralWidget(new QLineEdit(&window));
  window.show();
  QApplication::processEvents();
  if (std::FILE* marker = std::fopen(argv[1], "ab")) {
    std::fputs("shown\n", marker);
    std::fclose(marker);
  }
  return QApplication::exec();
}
