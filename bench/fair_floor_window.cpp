// The fair floor of the start-up benchmark: a Qt Widgets window showing the texts the launcher's
// first window shows (captions, title, the language list), in the font the launcher's language
// gives them, so that font loading and text shaping are paid on both sides. It reads no settings
// and no language file: the texts come ready in a file made by the driver (startup_bench.py):
// line 1 the font family, line 2 its point size, line 3 the window title, line 4 the list
// entries separated by tabs, then one caption per line (UTF-8).
//
// Once the window is shown and its pending events are handled, it appends "shown" to the marker
// file, as minimal_window does; then it runs until it is killed.
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFont>
#include <QLabel>
#include <QMainWindow>
#include <QStringList>

#include <cstdio>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: fair_floor_window <marker file> <texts file>\n");
    return 2;
  }
  QFile textsFile(QString::fromLocal8Bit(argv[2]));
  if (!textsFile.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "fair_floor_window: cannot read %s\n", argv[2]);
    return 2;
  }
  const QStringList lines = QString::fromUtf8(textsFile.readAll()).split(QLatin1Char('\n'));
  if (lines.size() < 4) {
    std::fprintf(stderr, "fair_floor_window: %s holds no font, title and list\n", argv[2]);
    return 2;
  }
  const QFont font(lines[0], lines[1].toInt());

  QMainWindow window;
  auto* central = new QWidget(&window);
  window.setCentralWidget(central);
  window.setWindowTitle(lines[2]);
  auto* list = new QComboBox(central);
  list->addItems(lines[3].split(QLatin1Char('\t')));
  list->setFont(font);
  list->move(8, 8);
  int y = 40;
  for (qsizetype i = 4; i < lines.size(); ++i) {
    if (lines[i].isEmpty()) continue;
    auto* label = new QLabel(lines[i], central);
    label->setFont(font);
    label->move(8 + (i % 2) * 200, y);
    if (i % 2 == 1) y += 20;
  }
  window.resize(420, y + 40);
  window.show();
  QApplication::processEvents();
  if (std::FILE* marker = std::fopen(argv[1], "ab")) {
    std::fputs("shown\n", marker);
    std::fclose(marker);
  }
  return QApplication::exec();
}
