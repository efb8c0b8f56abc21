// TKelWin::ConnectServer: the data server and the start-up download.
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "app/commontexts.h"
#include "app/globals.h"
#include "app/kelwin.h"
#include "core/config.h"
#include "core/product.h"
#include "core/syserror.h"
#include "isam/rmisam.h"
#include "messages/tmessages.h"
#include "messages/ui/msgbox.h"
#include "platform/net/socketerror.h"
#include "platform/winerror.h"

namespace {

constexpr int32_t kServerTimeOutMs = 10000;

// IPport= as a port; 0 when it is none.
int PortOf(const char* text) {
  int port = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9' || port > 65535) return 0;
    port = port * 10 + (*p - '0');
  }
  return port <= 65535 ? port : 0;
}

}  // namespace

bool TKelWin::Fetch(const std::string& localPath, const char* remoteName) {
  int32_t result = -1, error = 0;
  try {
    result = Server->GetFile(localPath.c_str(), remoteName);
    error = Server->Block.Error;
  } catch (const plat::SocketError& e) {
    error = e.code();
  }
  if (result >= 0) return true;
  const std::string text = localPath + ": not fetched from the data server; the local copy stays";
  SystemErrorBox(text.c_str(), error > 0 ? int(plat::ErrorFromErrno(error))
                                         : int(plat::ERROR_BROKEN_PIPE));
  return false;
}

bool TKelWin::ConnectServer() {
  Server.reset();
  const std::string address = AppConfig.Get(kCfgIPserv);
  if (address == "127.0.0.1") return true;

  Server = std::make_unique<rmIsam>(address, PortOf(AppConfig.Get(kCfgIPport)), kServerTimeOutMs);
  bool connected = false;
  try {
    connected = Server->Connect();
  } catch (const plat::SocketError&) {
    connected = false;
  }
  if (!connected) {
    TWinBox box(nullptr);
    const char* text = CommonMessages->GetText(kTxtNoServer, Server->Address().c_str(), Server->Port());
    const std::string t = text ? text : "";
    const std::string caption =
        AppProduct && AppProduct->Name.Count > 0 && AppProduct->Name.Get(0) ? AppProduct->Name.Get(0) : "";
    box.MessageBox(t.c_str(), caption.c_str(), 3, kIconError);
    return false;
  }

  // The start-up download: the index and data files of both tables, each
  // by name and each put in place only once it has arrived whole, so a
  // failed fetch leaves the local copy as it was.
  const char* dataDir = AppProduct->DataDir.Count > 0 && AppProduct->DataDir.Get(0)
                            ? AppProduct->DataDir.Get(0) : "";
  bool lost = false;
  for (const char* table : {"GROUP", "USERS"}) {
    const std::string base = std::string(dataDir) + "\\" + productBase_ + "\\" +
                             AppConfig.Get(kCfgLanguage) + "\\" + table;
    for (const char* ext : {".idx", ".dat"}) {
      if (lost) break;
      const std::string local = base + ext;
      const char* status = CommonMessages->GetText(kTxtFetching, local.c_str());
      StatusBar->SetSimpleText(QString::fromStdString(status ? status : ""));
      StatusBar->repaint();
      const std::string remote = std::string(table) + ext;
      // Once the connection is gone the other files cannot come either.
      if (!Fetch(local, remote.c_str()) && !Server->Connected()) lost = true;
    }
  }
  StatusBar->SetSimpleText(QString());
  StatusBar->repaint();
  return true;
}
