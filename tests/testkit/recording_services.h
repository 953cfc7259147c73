// Test doubles for the message boxes and the shell: they record every request and answer from
// a script. Each is handed to what shows boxes or starts programs (a context's member, a call's
// argument).
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "util/dialogs.h"
#include "util/shell.h"

namespace launcher::testing {

class RecordingMessageBox final : public MessageBoxService {
 public:

  // Answers given in order; when the script runs out, the box's escape button answers.
  void Answer(std::int32_t code) { answers_.push_back(code); }
  void SetActiveWindow(WindowHandle window) { active_ = window; }

  const std::vector<MessageRequest>& Shown() const { return shown_; }

  std::int32_t Show(const MessageRequest& request) override;
  WindowHandle ActiveWindow() override { return active_; }

 private:
  std::vector<MessageRequest> shown_;
  std::deque<std::int32_t> answers_;
  WindowHandle active_ = nullptr;
};

struct ShellCall {
  bool execute = false;  // false: Open, true: Execute
  WindowHandle owner = nullptr;
  Text verb, file, parameters, directory;
  std::int32_t showMode = 0;
};

class RecordingShell final : public ShellService {
 public:
  explicit RecordingShell(std::int32_t result = kShellSuccess) : result_(result) {}

  void SetResult(std::int32_t result) { result_ = result; }
  // What the next starts report besides their result.
  void SetNotes(ShellNotes notes) { notes_ = std::move(notes); }
  // Why the opens fail, when they do.
  void SetOpenFailure(platform::DesktopOpenFailure failure) { openFailure_ = std::move(failure); }
  // What the check before a start finds (nothing amiss unless set).
  void SetCheck(platform::StartCheck check) { check_ = std::move(check); }
  // From the check numbered `call` (0 is the first) on, the checks find `check` instead: what
  // changed between the check before the login and the start.
  void SetLaterCheck(std::size_t call, platform::StartCheck check) {
    laterCheckFrom_ = call;
    laterCheck_ = std::move(check);
  }
  const std::vector<ShellCall>& Calls() const { return calls_; }
  // The files the checks were asked about.
  const std::vector<Text>& Checked() const { return checked_; }

  std::int32_t Open(TextView file, std::int32_t showMode) override;
  std::int32_t Execute(WindowHandle owner, TextView verb, TextView file, TextView parameters,
                       TextView directory, std::int32_t showMode, ShellNotes& notes) override;
  platform::DesktopOpenFailure LastOpenFailure() const override { return openFailure_; }
  platform::StartCheck CheckProgram(TextView file, TextView directory) override;

 private:
  std::vector<ShellCall> calls_;
  std::vector<Text> checked_;
  platform::StartCheck check_;
  std::size_t laterCheckFrom_ = SIZE_MAX;
  platform::StartCheck laterCheck_;
  std::int32_t result_;
  ShellNotes notes_;
  platform::DesktopOpenFailure openFailure_;
};

}  // namespace launcher::testing
