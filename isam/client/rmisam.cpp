#include "isam/client/rmisam.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <algorithm>

#include "core/logerr.h"
#include "platform/dospath.h"
#include "platform/net/filemode.h"
#include "platform/net/socketerror.h"
#include "platform/net/tcpclient.h"

namespace {

constexpr size_t kReadChunk = 2048;

// A file being downloaded: written under a temporary name beside its
// target, renamed over the target only by Commit(); removed otherwise.
class TempDownload {
 public:
  explicit TempDownload(const std::string& target) : target_(target) {
    MakeParents(target);
    // A hidden name beside the target, which no listing of the table's
    // files ("USERS.*") takes for one of them.
    const size_t slash = target.rfind('/');
    temp_ = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + ".download-XXXXXX";
    fd_ = ::mkostemp(&temp_[0], O_CLOEXEC);
    created_ = fd_ >= 0;
  }
  ~TempDownload() {
    if (fd_ >= 0) ::close(fd_);
    // Only a file this download made is removed: a failed mkostemp may
    // leave the name of someone else's file in temp_.
    if (created_ && !committed_) ::unlink(temp_.c_str());
  }
  bool ok() const { return fd_ >= 0; }
  // 0, or the errno of the failed write.
  int Write(const char* p, size_t n) { return plat::WriteFully(fd_, p, n); }
  int Commit() {
    // The file keeps the permissions of the one it replaces, as a file
    // rewritten in place would; a new file gets the usual ones.
    struct stat old;
    const bool replaces = ::stat(target_.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    ::fchmod(fd_, replaces ? old.st_mode & 07777 : plat::NewFileMode());
    int rc = ::fsync(fd_) == 0 ? 0 : errno;
    // Closed whatever the fsync said.
    if (::close(fd_) != 0 && rc == 0) rc = errno;
    fd_ = -1;
    if (rc == 0 && ::rename(temp_.c_str(), target_.c_str()) != 0) rc = errno;
    committed_ = rc == 0;
    return rc;
  }

 private:
  static void MakeParents(const std::string& path) {
    for (size_t i = 1; i < path.size(); ++i) {
      if (path[i] != '/') continue;
      std::string dir = path.substr(0, i);
      struct stat st;
      if (::stat(dir.c_str(), &st) != 0 && errno == ENOENT) ::mkdir(dir.c_str(), 0777);
    }
  }

  std::string target_;
  std::string temp_;
  int fd_ = -1;
  bool created_ = false;
  bool committed_ = false;
};

// Reads up to n bytes, fewer only at the end of the file; -1 on error.
ssize_t ReadFull(int fd, char* p, size_t n) {
  size_t got = 0;
  while (got < n) {
    ssize_t r = ::read(fd, p + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return static_cast<ssize_t>(got);
}

}  // namespace

rmIsam::rmIsam(const std::string& address, int port, int32_t timeOutMs)
    : TimeOut(timeOutMs), Socket(std::make_unique<plat::TcpClient>()), address_(address), port_(port) {}

rmIsam::~rmIsam() { Disconnect(); }

bool rmIsam::Connect() {
  if (!Socket->active()) {
    pending_.clear();
    try {
      Socket->connect(address_, port_, TimeOut);
    } catch (const plat::SocketError&) {
      // A failed attempt is silent: the caller learns it from the result.
    }
  }
  return Socket->active();
}

void rmIsam::Disconnect() {
  Socket->close();
  pending_.clear();
}

bool rmIsam::Connected() const { return Socket->active(); }

int32_t rmIsam::FailLocally(int32_t error) {
  Block.Result = -1;
  Block.Error = error;
  return -1;
}

bool rmIsam::SetName(const char* name) {
  size_t n = std::strlen(name);
  if (n >= sizeof Block.Name) return false;
  std::memcpy(Block.Name, name, n + 1);
  return true;
}

void rmIsam::LogLine(const char* direction, size_t bytes, const isamRequest& b) {
  if (!Log) return;
  time_t now = std::time(nullptr);
  // The C library's fixed 24-character date text, in English whatever the
  // locale ("Fri Dec 18 20:35:43 2026").
  char when[64] = "";
  struct tm tmv;
  if (!localtime_r(&now, &tmv) || !asctime_r(&tmv, when)) when[0] = '\0';
  char line[700];
  std::snprintf(line, sizeof line, "##%.24s#%s#%4d#%4ld#%2d#%2d#%3d#%4ld#%.*s##", when, direction,
                static_cast<int>(bytes), static_cast<long>(b.Id), b.Code, b.Result, b.Error,
                static_cast<long>(b.Sequence), static_cast<int>(strnlen(b.Name, sizeof b.Name)),
                b.Name);
  Log->WriteLine(line);
}

// Takes complete blocks from the received bytes until one answers `id`.
bool rmIsam::TakeReply(int32_t id) {
  while (pending_.size() >= isamRequest::Size) {
    isamRequest reply;
    rmDecode(pending_.data(), reply);
    // Every block received is logged; one for another request is followed
    // by its first bytes and dropped.
    LogLine("RCV", isamRequest::Size, reply);
    if (reply.Id == id) {
      pending_.erase(pending_.begin(), pending_.begin() + isamRequest::Size);
      Block = reply;
      return true;
    }
    if (Log) {
      char line[80];
      const uint8_t* p = pending_.data();
      std::snprintf(line, sizeof line, "Err : %02X %02X %02X %02X %02X %02X %02X %02X", p[0], p[1],
                    p[2], p[3], p[4], p[5], p[6], p[7]);
      Log->WriteLine(line);
    }
    pending_.erase(pending_.begin(), pending_.begin() + isamRequest::Size);
  }
  return false;
}

int32_t rmIsam::Request(int32_t code) {
  Block.Code = code;
  Block.Result = -1;
  if (!Socket->active()) return FailLocally(-2);
  const int32_t id = Counter;
  // The number goes on in 32 unsigned bits: past 0x7FFFFFFF it wraps
  // instead of overflowing.
  Counter = static_cast<int32_t>(static_cast<uint32_t>(Counter) + 1u);
  Block.Id = id;
  Socket->set_timeout(TimeOut);
  try {
    uint8_t wire[isamRequest::Size];
    rmEncode(Block, wire);
    try {
      Socket->write_all(wire, sizeof wire);
    } catch (const plat::SocketError& e) {
      // The server closed the connection before this request: the same
      // end as a close seen while reading.
      if (e.code() != EPIPE && e.code() != ECONNRESET) throw;
      Disconnect();
      return FailLocally(ECONNRESET);
    }
    LogLine("SND", sizeof wire, Block);
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(int64_t{TimeOut} * MaxWaits);
    int waits = 0;
    uint8_t buf[kReadChunk];
    // After a read that filled the buffer more is there already: it is
    // read at once, without waiting for it first.
    bool more = false;
    while (!TakeReply(id)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return FailLocally(ETIMEDOUT);
      if (!more && !Socket->wait_for_data(static_cast<int>(std::min<int64_t>(left, TimeOut)))) {
        ++TimeOuts;
        if (++waits >= MaxWaits) return FailLocally(ETIMEDOUT);
        continue;
      }
      size_t n = 0;
      try {
        n = Socket->read_some(buf, sizeof buf);
      } catch (const plat::SocketError& e) {
        if (e.code() == ETIMEDOUT && more) {   // the read waited in vain: an empty wait
          more = false;
          ++TimeOuts;
          if (++waits >= MaxWaits) return FailLocally(ETIMEDOUT);
          continue;
        }
        if (e.code() != ECONNRESET) throw;   // a reset is the server's close
      }
      if (n == 0) {
        Disconnect();
        return FailLocally(ECONNRESET);
      }
      more = n == sizeof buf;
      pending_.insert(pending_.end(), buf, buf + n);
    }
  } catch (const plat::SocketError&) {
    Disconnect();
    Block.Result = -1;
    throw;
  }
  return Block.Result;
}

int32_t rmIsam::Identify(const char identification[rmIdentSize]) {
  std::memcpy(Block.Data, identification, rmIdentSize);
  return Request(rmCodeOf(rmCode::IDENTIFY));
}

int32_t rmIsam::Open(const char* name, int32_t mode) {
  if (!SetName(name)) return FailLocally(ENAMETOOLONG);
  Block.Mode = mode;
  return Request(rmCodeOf(rmCode::ISOPEN));
}

int32_t rmIsam::Start(int32_t keyLength, const void* record, int32_t recordLength, int32_t mode) {
  if (recordLength < 0 || recordLength > static_cast<int32_t>(sizeof Block.Data))
    return FailLocally(EINVAL);
  Block.Key = Key;
  Block.Length = keyLength;
  std::memcpy(Block.Data, record, static_cast<size_t>(recordLength));
  Block.Mode = mode;
  return Request(rmCodeOf(rmCode::ISSTART));
}

int32_t rmIsam::Read(void* record, int32_t recordLength, int32_t mode) {
  if (recordLength < 0 || recordLength > static_cast<int32_t>(sizeof Block.Data))
    return FailLocally(EINVAL);
  Block.Mode = mode;
  int32_t result = Request(rmCodeOf(rmCode::ISREAD));
  // A failed read leaves the caller's record as it was: the block's Data
  // would otherwise hand over whatever an earlier reply left there.
  if (result >= 0) std::memcpy(record, Block.Data, static_cast<size_t>(recordLength));
  return result;
}

int32_t rmIsam::RewriteCurrent(const void* record, int32_t recordLength) {
  if (recordLength < 0 || recordLength > static_cast<int32_t>(sizeof Block.Data))
    return FailLocally(EINVAL);
  std::memcpy(Block.Data, record, static_cast<size_t>(recordLength));
  return Request(rmCodeOf(rmCode::ISREWCURR));
}

int32_t rmIsam::GetFile(const char* localPath, const char* remoteName) {
  if (std::strlen(remoteName) >= sizeof Block.Name) return FailLocally(ENAMETOOLONG);
  TempDownload file(plat::HostPath(localPath));
  if (!file.ok()) return -1;
  for (int32_t sequence = 1;; ++sequence) {
    SetName(remoteName);
    Block.Sequence = sequence;
    if (Request(rmCodeOf(rmCode::ISGETFILE)) < 0) return -1;
    if (Block.Length <= 0) break;   // the end of the file
    if (Block.Length > static_cast<int32_t>(sizeof Block.Data)) return FailLocally(EPROTO);
    Block.Error = 0;
    if (int err = file.Write(Block.Data, static_cast<size_t>(Block.Length))) return FailLocally(err);
  }
  if (int err = file.Commit()) return FailLocally(err);
  return Block.Result;
}

int32_t rmIsam::SendFile(const char* remoteName, const char* localPath) {
  if (std::strlen(remoteName) >= sizeof Block.Name) return FailLocally(ENAMETOOLONG);
  int fd = ::open(plat::HostPath(localPath).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  // A block shorter than a full one ends the upload; a file that ends with
  // a full block is closed by a block of Length 0.
  int32_t sequence = 1;
  for (;; ++sequence) {
    ssize_t n = ReadFull(fd, Block.Data, sizeof Block.Data);
    if (n < 0) return FailLocally(errno);
    if (n == 0) break;
    SetName(remoteName);
    Block.Sequence = sequence;
    Block.Length = static_cast<int32_t>(n);
    if (Request(rmCodeOf(rmCode::ISSENDFILE)) < 0) return -1;
    // The reply's Length is what the server stored of the block.
    if (Block.Length != n) return FailLocally(EIO);
    // A short read is the end of the file: nothing further to send.
    if (n < static_cast<ssize_t>(sizeof Block.Data)) return Block.Result;
  }
  if (sequence == 1) return -1;   // an empty file sends nothing
  SetName(remoteName);
  Block.Sequence = sequence;
  Block.Length = 0;
  return Request(rmCodeOf(rmCode::ISSENDFILE));
}
