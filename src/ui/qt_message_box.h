// The message boxes of the running program: modal QMessageBox windows owned by the given window.
#pragma once

#include "util/dialogs.h"

namespace launcher {

class QtMessageBox final : public MessageBoxService {
 public:
  std::int32_t Show(const MessageRequest& request) override;
  WindowHandle ActiveWindow() override;
};

}  // namespace launcher
