// fMain: loading, closing, the settings and the language selector.
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <limits>
#include <string>

#include "app/program_end.h"
#include "base/error.h"
#include "base/number_text.h"
#include "base/utf.h"
#include "lang/language_list.h"
#include "lang/text_decoding.h"
#include "lang/text_format.h"
#include "lang/text_ids.h"
#include "lang/text_lookup.h"
#include "platform/code_page.h"
#include "platform/event_loop.h"
#include "ui/form_enhance.h"
#include "ui/language_apply.h"
#include "ui/logo_image.h"
#include "ui/main_window.h"
#include "ui/qt_text.h"
#include "ui/text_box.h"
#include "ui/window_accessibility.h"
#include "util/activity_log.h"
#include "util/app_info.h"
#include "util/dialogs.h"
#include "util/files.h"

namespace launcher {

namespace {

// Built-in words for assistive technology when the language file has none.
constexpr TextView kD3DUnavailableDefault =
    u"Unavailable: the Direct3D 9 proxy (d3d8.dll and enbconvertor.ini) is not in the game "
    u"folder. Put both files there and start the launcher again.";
// {1} takes the chosen language's caption and {2} the window title, in the order cbLang_Click
// passes them.
constexpr TextView kLanguageAnnouncementDefault = u"Language: {1}. Window: {2}";

// The hourglass for the whole application while the load runs.
class WaitCursor {
 public:
  // Created active: the constructor pushes the wait cursor, and Restore pops it at most once,
  // whether called early or by the destructor.
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { Restore(); }
  void Restore() {
    if (active_) QApplication::restoreOverrideCursor();
    active_ = false;
  }

 private:
  bool active_ = true;
};

}  // namespace

// An arrow is pushed over the wait cursor for the box and popped after it, which leaves the
// hourglass in place.
void fMain::ShowLoadMessage(TextView text) {
  // The box itself gets the normal pointer; the load goes on under the hourglass.
  QApplication::setOverrideCursor(Qt::ArrowCursor);
  ShowMessageFor(*context_.boxes, this, text, MB_OK | MB_ICONERROR);
  QApplication::restoreOverrideCursor();
}

void fMain::Form_Load() {
  // A fatal language chain found by any lookup from here on: the box is ours, and the window
  // unloads (saving what the user typed) before the program ends.
  context_.language.onFatalLoop = [this](TextView message) {
    ShowMessageFor(*context_.boxes, this, message, MB_OK | MB_ICONERROR);
    Form_Unload();
  };
  // The window is shown and pending events are processed before the load work, so it is painted
  // before the hourglass phase begins.
  show();
  WaitCursor wait;
  context_.waitClock->ProcessPendingEvents();
  try {
    WriteLog(u"GdipStartup");
    drawing_.Start();
    ApplyLanguage(context_, 0x0804, this);
    LoadConfig();
    // If LoadConfig led to Form_Unload through the fatal-language handler set above, nothing more
    // is loaded.
    if (unloaded_) return;

    // A missing GB18030 code page is only warned about; the load goes on.
    if (!platform::IsValidCodePage(platform::kCpGb18030))
      ShowLoadMessage(LookupText(context_.Texts(), text_id::kGb18030Missing));

    // Writing a two-byte test file checks that the current directory is writable; a failure ends
    // the load after its message.
    if (WriteFileBytes(u"test.tmp", Bytes{0, 0}) != 0) {
      ShowLoadMessage(LookupText(context_.Texts(), text_id::kCurrentDirNotWritable));
      // The hourglass is removed before the window unloads, while this WaitCursor is still alive.
      wait.Restore();
      CloseAndEnd();
      return;
    }
    RemoveFile(u"test.tmp");

    // Running under the locale-emulation compatibility layer is refused the same way as an
    // unwritable folder.
    if (GetEnv(u"__COMPAT_LAYER").find(u"ApplicationLocale") != Text::npos) {
      ShowLoadMessage(LookupText(context_.Texts(), text_id::kLocaleEmulation));
      wait.Restore();
      CloseAndEnd();
      return;
    }

    ReadGameVersion();
    // Set only at the end of the load, so a language applied while loading is not announced by
    // cbLang_Click.
    announceLanguage_ = true;
  } catch (const std::exception& e) {
    std::int32_t number = 51;  // an internal error that carries no number of its own
    Text description = FromUtf8(e.what());
    // A LauncherError supplies its own number and description; any other exception keeps 51 and
    // its what() text.
    if (const auto* error = dynamic_cast<const LauncherError*>(&e)) {
      number = error->Number();
      description = error->Description();
    }
    wait.Restore();
    Text message;
    // The lookup may throw as well; then the message stays empty and only the code and description
    // are shown.
    try {
      message = LookupText(context_.Texts(), text_id::kLoadFailed);
    } catch (const std::exception&) {
    }
    ShowMessageFor(*context_.boxes, this,
                   message + u"\n错误代码 Error Code: " + DecimalText(number) + u"\n" + description,
                   MB_OK | MB_ICONERROR);
    CloseAndEnd();
  }
}

// Unloads first, saving the settings if they were loaded, then hides the window.
void fMain::CloseAndEnd() {
  Form_Unload();
  hide();
}

// Closing the window unloads the same way; Form_Unload's guard makes any second call do nothing.
void fMain::closeEvent(QCloseEvent* event) {
  Form_Unload();
  event->accept();
}

void fMain::Form_Unload() {
  // unloaded_ is set before any work, so a call made during the unload, such as from the
  // fatal-language handler, returns at once.
  if (unloaded_) return;
  unloaded_ = true;
  WriteLog(u"Form::Unload");
  drawing_.Stop();
  // Settings are saved only after LoadConfig has loaded them, so an early failure does not write
  // the boxes' unloaded contents over them.
  if (settingsLoaded_) {
    // A failing save is only logged, so the program still ends.
    try {
      SaveConfig();
    } catch (const LauncherError& e) {
      WriteLog(u"SaveConfig failed: " + DecimalText(e.Number()) + u" " + e.Description());
    } catch (const std::exception&) {
      WriteLog(u"SaveConfig failed");
    }
  }
  EndProgram(context_.programEnd);
}

ConfigControls fMain::ControlsState() const {
  ConfigControls c;
  c.ServerIP = FromQString(txServerIP->text());
  c.ServerPort = FromQString(txServerPort->text());
  c.ID = FromQString(txID->text());
  c.Pwd = FromQString(txPwd->text());
  c.IPv6 = opIPv6->isChecked();
  c.D3D9 = opD3D9->isChecked();
  // The enabled state is read from the Direct3D 8 option alone; ApplyControlsState sets both
  // options alike.
  c.D3DChoiceEnabled = opD3D8->isEnabled();
  return c;
}

void fMain::ApplyControlsState(const ConfigControls& c) {
  SetBoxText(txServerIP, c.ServerIP);
  SetBoxText(txServerPort, c.ServerPort);
  SetBoxText(txID, c.ID);
  SetBoxText(txPwd, c.Pwd);
  (c.IPv6 ? opIPv6 : opIPv4)->setChecked(true);
  (c.D3D9 ? opD3D9 : opD3D8)->setChecked(true);
  opD3D8->setEnabled(c.D3DChoiceEnabled);
  opD3D9->setEnabled(c.D3DChoiceEnabled);
  // Names and descriptions are renewed because captions and the enabled state may just have
  // changed.
  DescribeControls();
}

// The built-in words are used both when the language has no text and when the lookup throws.
void fMain::DescribeControls() {
  AccessibleWords words;
  try {
    words.d3dUnavailable = ToQString(LookupText(context_.Texts(), text_id::kD3DUnavailableDescription,
                                                Text(kD3DUnavailableDefault)));
  } catch (const std::exception&) {
    words.d3dUnavailable = ToQString(kD3DUnavailableDefault);
  }
  NameControls(*this, words);
}

void fMain::LoadConfig() {
  // The boxes' current state is the starting point; LoadSettings updates it, and it then goes back
  // into the boxes.
  ConfigControls state = ControlsState();
  LoadSettings(context_.appPath, state, context_.settings, &context_.passwords);
  ApplyControlsState(state);
  // Set before the language list is filled, so a fatal language end from there still saves the
  // settings just loaded.
  settingsLoaded_ = true;
  FillLanguageSelector();
}

void fMain::FillLanguageSelector() {
  const LanguageListResult list = LoadLanguageList(context_.appPath, context_.language);
  {
    // Filling must not apply languages: only the final selection does.
    const QSignalBlocker block(cbLang);
    cbLang->clear();
    for (const LanguageEntry& entry : list.entries)
      cbLang->addItem(ToQString(entry.caption), entry.itemData);
    // Qt selects the first item by itself; the selection is the language step's alone.
    cbLang->setCurrentIndex(-1);
  }
  // An invalid language file is reported but the list is still used; with a fatal message no entry
  // is selected at all.
  if (list.invalidFileMessage)
    ShowMessageFor(*context_.boxes, this, *list.invalidFileMessage, MB_OK | MB_ICONERROR);
  if (list.fatalMessage) {
    EndOnFatalLanguageLoop(context_.language, *list.fatalMessage);
    return;
  }
  // Outside the blocker, so this selection, unlike the filling, emits the box's signals.
  if (const auto index = TargetEntryIndex(list)) cbLang->setCurrentIndex(static_cast<int>(*index));
}

void fMain::SaveConfig() {
  SaveSettings(context_.appPath, ControlsState(), &context_.passwords);
}

void fMain::ReadGameVersion() {
  Bytes bytes;
  // Without a readable version.txt the version is empty and the update button is hidden; a later
  // successful read here does not show it again.
  if (ReadFileBytes(u"version.txt", bytes) != 0) {
    gameVersion_.clear();
    cmCheckUpdate->setVisible(false);
  } else {
    gameVersion_ = DecodeTextBasic(bytes, 0);
  }
  lbVersion->setText(ToQString(gameVersion_));
}

void fMain::UpdateStatus(TextView status) { LogStatus(status); }

void fMain::cbLang_Click() {
  WriteLog(u"cbLang");
  const int index = cbLang->currentIndex();
  // -1 means no selection, as the filling leaves it.
  if (index < 0) return;
  bool ok = false;
  const qlonglong itemData = cbLang->itemData(index).toLongLong(&ok);
  // Item data beyond 16 bits (a list element of more than four digits) names no language.
  if (!ok || itemData < std::numeric_limits<std::int16_t>::min() ||
      itemData > std::numeric_limits<std::int16_t>::max())
    return;
  // The signed cast keeps negative values, which are then taken as unsigned: -1 becomes 0xFFFF.
  ApplyLanguage(context_, static_cast<std::uint16_t>(static_cast<std::int16_t>(itemData)), this);
  // The controls' names and descriptions follow the language just applied.
  DescribeControls();
  if (!announceLanguage_) return;
  Text sentence;
  // A failed lookup or format only skips the announcement; the language stays applied.
  try {
    sentence = FormatText(LookupText(context_.Texts(), text_id::kLanguageAnnouncement,
                                     Text(kLanguageAnnouncementDefault)),
                          {FromQString(cbLang->currentText()), FromQString(windowTitle())});
  } catch (const std::exception&) {
    return;
  }
  AnnounceLanguage(*this, *cbLang, *announcer_, ToQString(sentence));
}

void fMain::cbLang_DropDown() { FitComboDropDown(cbLang); }

}  // namespace launcher
