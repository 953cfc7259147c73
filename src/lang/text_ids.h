// Every text ID the launcher looks up in its language file, named once so that callers never
// write bare numbers and the shipped file can be checked for completeness (kLookedUpTextIds).
#pragma once

#include <array>
#include <cstdint>

namespace launcher::text_id {

// Reserved IDs: the keys "font" and "bgclr" of a language section.
inline constexpr std::int32_t kFont = -1;
inline constexpr std::int32_t kBackgroundColour = -2;

// A language's display name, read directly by the language list (never through LookupText).
inline constexpr std::int32_t kLanguageName = 0x00000000;
inline constexpr std::int32_t kLanguageRegion = 0x00000001;

// Window identity.
inline constexpr std::int32_t kWindowTitle = 0x01000001;        // {1} the launcher's version
inline constexpr std::int32_t kLogoFile = 0x01000101;           // default empty
inline constexpr std::int32_t kIconFile = 0x01000201;           // default empty
inline constexpr std::int32_t kVersionTitleCaption = 0x01050110;  // lbVersionTitle
inline constexpr std::int32_t kLanguageFrameCaption = 0x01060000;  // frLang

// Start-up and window checks.
inline constexpr std::int32_t kInstallerPath = 0x0F000000;  // default "installcontrol.msi"
inline constexpr std::int32_t kLoadFailed = 0x0F000001;     // the error code follows
inline constexpr std::int32_t kInstallerOpenFailed = 0x0F000004;  // {1} the installer path
inline constexpr std::int32_t kGb18030Missing = 0x0F000007;
inline constexpr std::int32_t kCurrentDirNotWritable = 0x0F00000B;
inline constexpr std::int32_t kLocaleEmulation = 0x0F00000E;
inline constexpr std::int32_t kAskInstallControl = 0x0F000010;
inline constexpr std::int32_t kDirNotInCodePage = 0x0F000011;  // {1} the directory as decoded

// Control captions.
inline constexpr std::int32_t kClientFrameCaption = 0x10010000;       // frClient
inline constexpr std::int32_t kServerIPCaption = 0x10010101;          // lbServerIP
inline constexpr std::int32_t kStartClientCaption = 0x10010102;       // cmStartClient
inline constexpr std::int32_t kIdCaption = 0x10010103;                // lbID
inline constexpr std::int32_t kPasswordCaption = 0x10010104;          // lbPwd
inline constexpr std::int32_t kServerPortCaption = 0x10010105;        // lbServerPort
inline constexpr std::int32_t kRegisterCaption = 0x10010106;          // cmRegister
inline constexpr std::int32_t kRegisterFrameCaption = 0x10020000;     // frRegister
inline constexpr std::int32_t kRegisterSubmitCaption = 0x10020101;    // cmRegisterSubmit
inline constexpr std::int32_t kRegIdCaption = 0x10020103;             // lbRegID
inline constexpr std::int32_t kRegPasswordCaption = 0x10020104;       // lbRegPwd
inline constexpr std::int32_t kRegPassword2Caption = 0x10020105;      // lbRegPwd2
inline constexpr std::int32_t kRegNickCaption = 0x10020106;           // lbRegNick
inline constexpr std::int32_t kRegGenderMaleCaption = 0x10020107;     // opRegGender(0)
inline constexpr std::int32_t kRegGenderFemaleCaption = 0x10020108;   // opRegGender(1)
inline constexpr std::int32_t kRegGenderCaption = 0x10020109;         // lbRegGender
inline constexpr std::int32_t kRegEmailCaption = 0x1002010A;          // lbRegEmail
inline constexpr std::int32_t kCheckUpdateCaption = 0x10030101;       // cmCheckUpdate
// Absent from a language file, these two frames keep their built-in Chinese captions.
inline constexpr std::int32_t kNetFrameCaption = 0x10040000;          // frNet
inline constexpr std::int32_t kD3DFrameCaption = 0x10050000;          // frD3D
// What assistive technology is told besides the captions.
inline constexpr std::int32_t kD3DUnavailableDescription = 0x10060001;  // greyed-out opD3D8/9

// Messages of the user's actions. The server's result codes behind them are described in
// docs/result-codes.md.
inline constexpr std::int32_t kIdTooLong = 0x1F000001;          // also registration code 5
inline constexpr std::int32_t kIdBadCharacter = 0x1F000002;
inline constexpr std::int32_t kNoReply = 0x1F000003;
inline constexpr std::int32_t kLoginNoSuchAccount = 0x1F000004;  // login code 1
inline constexpr std::int32_t kLoginWrongPassword = 0x1F000005;  // login code 2
inline constexpr std::int32_t kSocketError = 0x1F000006;
inline constexpr std::int32_t kPasswordTooLong = 0x1F000007;
inline constexpr std::int32_t kRegisterDone = 0x1F000008;
inline constexpr std::int32_t kRegisterIdTaken = 0x1F000009;       // registration code 1
inline constexpr std::int32_t kRegisterPasswordsDiffer = 0x1F00000A;
inline constexpr std::int32_t kRegisterNickTaken = 0x1F00000B;     // registration code 2
inline constexpr std::int32_t kUnknownReply = 0x1F00000C;          // any other code
inline constexpr std::int32_t kFormIncomplete = 0x1F00000D;        // also login code 5
inline constexpr std::int32_t kRegisterEmailRefused = 0x1F00000E;  // registration code 3
inline constexpr std::int32_t kServerBusy = 0x1F00000F;  // login code 3, registration code 4
inline constexpr std::int32_t kNickTooLong = 0x1F000010;
inline constexpr std::int32_t kVersionRefused = 0x1F000011;  // {1} game version, {2} server detail
inline constexpr std::int32_t kAccountSuspended = 0x1F000012;  // login code 6; {1} server detail
inline constexpr std::int32_t kUpdateAvailable = 0x1F000013;   // {1} the new version
inline constexpr std::int32_t kUpToDate = 0x1F000014;
inline constexpr std::int32_t kUpdateCheckFailed = 0x1F000015;
// Wine lacks the locale of the launcher's code page and it could not be made in the player's
// cache folder: {1} the locale, {2} the sources folder / the cache folder / what failed.
inline constexpr std::int32_t kWineLocaleNoSources = 0x1F000040;
inline constexpr std::int32_t kWineLocaleNoCompiler = 0x1F000041;
inline constexpr std::int32_t kWineLocaleNoSpace = 0x1F000042;
inline constexpr std::int32_t kWineLocaleFailed = 0x1F000043;
// The desktop could not open the download page of an update offer: {1} the address; the
// opener is missing, or it ran and gave up ({2} its status and last words).
inline constexpr std::int32_t kDownloadNoOpener = 0x1F000044;
inline constexpr std::int32_t kDownloadOpenFailed = 0x1F000045;
// What keeps the game from starting, found before the login is sent, and a start that failed.
inline constexpr std::int32_t kClientMissing = 0x1F000020;        // {1} the program's path
inline constexpr std::int32_t kClientNotExecutable = 0x1F000021;  // {1} the program's path
inline constexpr std::int32_t kClientNotAProgram = 0x1F000022;    // {1} the program's path
inline constexpr std::int32_t kWineMissing = 0x1F000023;
inline constexpr std::int32_t kWineNotRunnable = 0x1F000024;      // {1} what WINE names
inline constexpr std::int32_t kWine32Missing = 0x1F000025;        // {1} the 32-bit loader
inline constexpr std::int32_t kWinePrefix64Only = 0x1F000026;     // {1} the prefix folder
// {1} how it ended, {2} the last lines of the game log, {3} the log's path
inline constexpr std::int32_t kGameEndedAtOnce = 0x1F000027;
inline constexpr std::int32_t kGameNotStarted = 0x1F000028;  // {1} what failed, {2} the log's path
// Spoken by screen readers when the language box changes the window's language: {1} the
// language's name as the box shows it, {2} the window's new title.
inline constexpr std::int32_t kLanguageAnnouncement = 0x1F000050;

// Every ID above that goes through LookupText: the shipped language file must hold each one in
// every full language.
inline constexpr std::array kLookedUpTextIds = {
    kFont, kBackgroundColour,
    kWindowTitle, kLogoFile, kIconFile, kVersionTitleCaption, kLanguageFrameCaption,
    kInstallerPath, kLoadFailed, kInstallerOpenFailed, kGb18030Missing, kCurrentDirNotWritable,
    kLocaleEmulation, kAskInstallControl, kDirNotInCodePage,
    kClientFrameCaption, kServerIPCaption, kStartClientCaption, kIdCaption, kPasswordCaption,
    kServerPortCaption, kRegisterCaption, kRegisterFrameCaption, kRegisterSubmitCaption,
    kRegIdCaption, kRegPasswordCaption, kRegPassword2Caption, kRegNickCaption,
    kRegGenderMaleCaption, kRegGenderFemaleCaption, kRegGenderCaption, kRegEmailCaption,
    kCheckUpdateCaption, kNetFrameCaption, kD3DFrameCaption, kD3DUnavailableDescription,
    kIdTooLong, kIdBadCharacter, kNoReply, kLoginNoSuchAccount, kLoginWrongPassword, kSocketError,
    kPasswordTooLong, kRegisterDone, kRegisterIdTaken, kRegisterPasswordsDiffer, kRegisterNickTaken,
    kUnknownReply, kFormIncomplete, kRegisterEmailRefused, kServerBusy, kNickTooLong,
    kVersionRefused, kAccountSuspended, kUpdateAvailable, kUpToDate, kUpdateCheckFailed,
    kWineLocaleNoSources, kWineLocaleNoCompiler, kWineLocaleNoSpace, kWineLocaleFailed,
    kDownloadNoOpener, kDownloadOpenFailed,
    kClientMissing, kClientNotExecutable, kClientNotAProgram, kWineMissing, kWineNotRunnable,
    kWine32Missing, kWinePrefix64Only, kGameEndedAtOnce, kGameNotStarted,
    kLanguageAnnouncement,
};

}  // namespace launcher::text_id
