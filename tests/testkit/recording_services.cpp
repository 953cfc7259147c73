#include "testkit/recording_services.h"

namespace launcher::testing {

std::int32_t RecordingMessageBox::Show(const MessageRequest& request) {
  shown_.push_back(request);
  if (answers_.empty()) return DecodeMessageStyle(request.style).escapeButton;
  const std::int32_t answer = answers_.front();
  answers_.pop_front();
  return answer;
}

std::int32_t RecordingShell::Open(TextView file, std::int32_t showMode) {
  ShellCall call;
  call.file = Text(file);
  call.showMode = showMode;
  calls_.push_back(call);
  return result_;
}

std::int32_t RecordingShell::Execute(WindowHandle owner, TextView verb, TextView file,
                                     TextView parameters, TextView directory,
                                     std::int32_t showMode, ShellNotes& notes) {
  calls_.push_back(ShellCall{true, owner, Text(verb), Text(file), Text(parameters),
                             Text(directory), showMode});
  notes = notes_;
  return result_;
}

platform::StartCheck RecordingShell::CheckProgram(TextView file, TextView /*directory*/) {
  checked_.emplace_back(file);
  return checked_.size() > laterCheckFrom_ ? laterCheck_ : check_;
}

}  // namespace launcher::testing
