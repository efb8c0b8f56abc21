// The data-server client: a table whose operations travel as request blocks
// over one blocking TCP connection.
//
// Every request waits for the reply that carries its own number; replies to
// older requests are read and dropped. A reply may arrive in pieces or
// together with the next one: bytes beyond the current block are kept for
// the next exchange. Each wait lasts TimeOut ms and a request gives up after
// MaxWaits empty waits, or when MaxWaits x TimeOut ms have passed however
// slowly the bytes trickle in (Result -1, Error ETIMEDOUT). A connection closed by
// the server, whether seen while writing the request or while waiting for
// its reply, ends the request as failed (Error ECONNRESET); later requests
// then fail with Error -2 without sending. A socket error while writing or
// reading closes the connection and is raised to the caller as
// plat::SocketError.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "isam/table/iscall.h"
#include "isam/client/rmrequest.h"

class TLogerr;
namespace plat {
class TcpClient;
}

class rmIsam : public isamCall {
 public:
  rmIsam(const std::string& address, int port, int32_t timeOutMs);
  ~rmIsam();

  bool Connect();
  void Disconnect();
  bool Connected() const;

  int32_t Identify(const char identification[rmIdentSize]);
  int32_t Open(const char* name, int32_t mode);
  int32_t Start(int32_t keyLength, const void* record, int32_t recordLength, int32_t mode);
  int32_t Read(void* record, int32_t recordLength, int32_t mode);
  int32_t RewriteCurrent(const void* record, int32_t recordLength);
  // Downloads remote file `remoteName` into the DOS-form `localPath`. The
  // local file is replaced only when the whole file arrived.
  int32_t GetFile(const char* localPath, const char* remoteName);
  // Uploads the DOS-form `localPath` under `remoteName` in blocks of 1024
  // bytes; the short last block ends the upload, and a file that ends with a
  // full block is closed by one more block of Length 0. Succeeds only when
  // the server confirmed every block whole.
  int32_t SendFile(const char* remoteName, const char* localPath);
  int32_t Request(int32_t code);

  int32_t Counter = 0;     // number of the next request
  int32_t TimeOuts = 0;    // reply waits that timed out
  std::unique_ptr<TLogerr> Log;   // request log; none unless installed
  int32_t TimeOut;         // ms: each wait for reply data, and the socket's bound
  int32_t MaxWaits = 3;    // empty waits after which a request fails; the
                           // whole request is bounded by MaxWaits x TimeOut
  std::unique_ptr<plat::TcpClient> Socket;
  isamRequest Block;       // the block sent, then the reply

  const std::string& Address() const { return address_; }
  int Port() const { return port_; }

 private:
  bool TakeReply(int32_t id);
  void LogLine(const char* direction, size_t bytes, const isamRequest& b);
  int32_t FailLocally(int32_t error);
  bool SetName(const char* name);

  std::string address_;
  int port_;
  std::vector<uint8_t> pending_;   // bytes received beyond the last reply
};
