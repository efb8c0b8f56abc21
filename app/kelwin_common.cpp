// TKelWin::LoadCommonMessages: the COMMON catalogue of the current language.
#include <cstdio>

#include "app/commontexts.h"
#include "app/globals.h"
#include "app/kelwin.h"
#include "core/appflags.h"
#include "core/config.h"
#include "core/syserror.h"
#include "messages/tcrypt.h"
#include "messages/tmessages.h"
#include "platform/winerror.h"

// Loads COMMON.MSG of the configured language into the shared CommonMessages, which is created on
// the first call and reused later. A failed load shows a box and returns -1, on which FormCreate
// gives up. CommonKey keeps the low 16 bits of the catalogue's key for the catalogues opened
// later.
int TKelWin::LoadCommonMessages() {
  if (!CommonMessages) CommonMessages = new TMessages("", 0);
  const std::string path =
      std::string("MSG\\") + AppConfig.Get(kCfgLanguage) + "\\COMMON.MSG";
  if (!CommonMessages->Load(path.c_str(), 0) || CommonMessages->Status != kMsgOpen) {
    SystemErrorBox(path.c_str(), plat::ERROR_FILE_NOT_FOUND);
    return -1;
  }
  CommonMessages->CheckModulus = uint32_t(ScramblerKey());
  CommonMessages->SetFormats(CommonFormats());
  CommonMessages->Verbose = (AppFlags & kFlagDesigner) ? 1 : 0;
  CommonMessages->Target = productBase_.substr(0, 259);
  CommonKey = int16_t(CommonMessages->Key);
  return 0;
}
