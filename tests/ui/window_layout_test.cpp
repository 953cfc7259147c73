// The window in every language the shipped language file offers, with the registration panel
// open, at the scale this program was built for (100 % or 200 %): every caption fits its
// control, no two controls overlap, and everything lies inside the window. Pictures of each go
// to build/bin/screenshots/ for people to look at.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/utf.h"
#include "testkit/recording_services.h"
#include "testkit/scratch_dir.h"
#include "ui/main_window.h"
#include "ui/qt_text.h"
#include "ui/window_controls.h"
#include "ui/window_test_state.h"
#include "util/activity_log.h"

#ifndef LAYOUT_SCALE
#define LAYOUT_SCALE 1
#endif
// The pictures' name part for a scale other than 100 %.
#ifndef LAYOUT_SUFFIX
#define LAYOUT_SUFFIX "-x2"
#endif

namespace launcher {
namespace {

using testing::Child;
using testing::Controls;
using testing::RecordingMessageBox;
using testing::ScratchDir;
namespace fs = std::filesystem;

const fs::path kDemo = fs::path(LAUNCHER_TEST_DATA) / "../../../demo";

QApplication& App() {
  static int argc = 1;
  static char name[] = "window_layout_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    ::setenv("QT_SCALE_FACTOR", std::to_string(LAYOUT_SCALE).c_str(), 1);
    return new QApplication(argc, argv);  // never destroyed, as Qt wants
  }();
  return *app;
}

// What is wrong with a control's room for its caption, or empty.
std::string CaptionProblem(QWidget* control) {
  QString caption;
  if (auto* b = qobject_cast<QAbstractButton*>(control)) caption = b->text();
  if (auto* l = qobject_cast<QLabel*>(control)) caption = l->text();
  if (auto* g = qobject_cast<QGroupBox*>(control)) caption = g->title();
  if (caption.isEmpty()) return {};
  // A layout gives a control at least its minimum size; the size hint is what shows the whole
  // caption in the control's font.
  const QSize needed = control->sizeHint();
  if (needed.width() > control->width() || needed.height() > control->height()) {
    return "\"" + caption.toStdString() + "\" needs " + std::to_string(needed.width()) + "x" +
           std::to_string(needed.height()) + ", has " + std::to_string(control->width()) + "x" +
           std::to_string(control->height());
  }
  return {};
}

class WindowLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    state_.emplace(dir_, 0x0804);
    state_->context.boxes = &box_;
    fs::copy(kDemo, dir_.Path(), fs::copy_options::recursive);
    OpenLog();
  }
  void TearDown() override { state_.reset(); }

  ScratchDir dir_{true};
  RecordingMessageBox box_;
  std::optional<testing::WindowTestState> state_;
};

TEST_F(WindowLayoutTest, EveryOfferedLanguageFitsItsCaptions) {
  fMain w(state_->context);
  w.Form_Load();
  ASSERT_TRUE(box_.Shown().empty()) << ToUtf8(box_.Shown()[0].text);
  Child<QGroupBox>(w, "frRegister")->setVisible(true);
  w.show();
  ASSERT_GE(Child<QComboBox>(w, "cbLang")->count(), 2) << "the shipped file offers its languages";
  const fs::path out = fs::path(LAUNCHER_BIN_DIR) / "screenshots";
  fs::create_directories(out);

  for (int i = 0; i < Child<QComboBox>(w, "cbLang")->count(); ++i) {
    Child<QComboBox>(w, "cbLang")->setCurrentIndex(i);
    QApplication::processEvents();
    const std::string language =
        QString::number(Child<QComboBox>(w, "cbLang")->itemData(i).toInt(), 16)
            .rightJustified(4, u'0')
            .toUpper()
            .toStdString();
    SCOPED_TRACE(language + " " + Child<QComboBox>(w, "cbLang")->itemText(i).toStdString());
    EXPECT_TRUE(box_.Shown().empty()) << "no message while switching";

    for (QWidget* control : Controls(w)) {
      if (!control->isVisible()) continue;
      const std::string name = control->objectName().toStdString();
      const std::string problem = CaptionProblem(control);
      EXPECT_TRUE(problem.empty()) << name << " cuts its caption: " << problem;
      const QRect r(control->mapTo(&w, QPoint(0, 0)), control->size());
      EXPECT_TRUE(w.rect().contains(r)) << name << " lies outside the window";
      // Controls side by side in one container never cover each other.
      for (QWidget* other : Controls(w)) {
        if (other == control || !other->isVisible() ||
            other->parentWidget() != control->parentWidget())
          continue;
        EXPECT_FALSE(control->geometry().intersects(other->geometry()))
            << name << " overlaps " << other->objectName().toStdString();
      }
    }
    const std::string file = "lang-" + language + (LAYOUT_SCALE == 1 ? "" : LAYOUT_SUFFIX) + ".png";
    EXPECT_TRUE(w.grab().save(QString::fromStdString((out / file).string())));
  }
}

}  // namespace
}  // namespace launcher
