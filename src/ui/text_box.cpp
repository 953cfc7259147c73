#include "ui/text_box.h"

#include <QLineEdit>
#include <QValidator>

#include "ui/qt_text.h"

namespace launcher {

namespace {

// Refuses an edit that would make the text longer than the limit; a text set by the program
// is not validated.
class TypingLimitValidator final : public QValidator {
 public:
  TypingLimitValidator(int limit, QObject* parent) : QValidator(parent), limit_(limit) {}
  State validate(QString& input, int& /*pos*/) const override {
    return input.size() > limit_ ? Invalid : Acceptable;
  }
  int Limit() const { return limit_; }

 private:
  int limit_;
};

}  // namespace

void SetTypingLimit(QLineEdit* box, std::int32_t limit) {
  box->setValidator(limit > 0 ? new TypingLimitValidator(limit, box) : nullptr);
}

std::int32_t TypingLimit(const QLineEdit* box) {
  const auto* limit = dynamic_cast<const TypingLimitValidator*>(box->validator());
  return limit ? limit->Limit() : 0;
}

void SetBoxText(QLineEdit* box, TextView text) { box->setText(ToQString(text)); }

}  // namespace launcher
