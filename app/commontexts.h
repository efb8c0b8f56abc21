// The COMMON catalogue as the main window uses it: its built-in argument
// formats, the numbers of the texts it takes, and the date test of its
// header.
#pragma once

#include <cstdint>

// The argument formats installed over the catalogue's own: one entry per
// message 0..115 ("" makes every argument a text), then a null pointer.
constexpr int kCommonFormatCount = 116;
const char** CommonFormats();

// COMMON message numbers.
enum CommonText : uint32_t {
  kTxtCaption = 1,
  kTxtSplashPicture = 2,
  kTxtSplashLine = 3,
  kTxtStartSound = 5,
  kTxtCloseSound = 6,
  kTxtTitle = 7,
  kTxtCaptionAddition = 8,
  kTxtCaptionDetail = 9,
  kTxtLanguage = 18,
  kTxtConfig = 19,
  kTxtPrev = 20,
  kTxtNext = 21,
  kTxtStop = 22,
  kTxtOption = 23,
  kTxtReset = 25,
  kTxtHelp = 26,
  kTxtTopics = 27,
  kTxtAboutMe = 28,
  kTxtQuit = 29,
  kTxtExit = 30,
  kTxtNoServer = 81,
  kTxtFetching = 82,
  kTxtDisplayCaption = 84,
  kTxtBadMode = 85,
  kTxtModeChanged = 86,
  kTxtRestartNeeded = 87,
  kTxtModeFailed = 88,
  kTxtModeNotApplied = 89,
  kTxtModeNotStored = 90,
  kTxtBadFlags = 91,
  kTxtTopicsPicture = 107,
  // The designer's Reset command asks first.
  kTxtResetConfirm = 114,
  kTxtAboutPicture = 108,
  kTxtResetPicture = 109,
};

// The date test: a COMMON catalogue belongs to this program when its date
// stamp, in local time, lies in the year kCommonStampYear or in the month
// kCommonStampMonth of any year. tools/catalogue/README.md tells authors.
constexpr int kCommonStampYear = 2026;
constexpr int kCommonStampMonth = 12;
bool CommonDateAccepted(uint32_t stamp);
