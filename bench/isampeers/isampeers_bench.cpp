// The record engine beside SQLite and LMDB on the same records: 64-byte
// records under a 12-byte unique key, every store in one tmpfs directory,
// no fsync on any side (unless --durable), each operation its own
// transaction. Systems run interleaved, round after round; the medians are
// printed with the engine's ratio to each peer, read and write system calls
// per operation, and the worst ratio last.
#include "isam/isam.h"
#include "isam/iskey.h"

#include <lmdb.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// These lengths are the record layout of each store: the first 12 bytes are the key and the
// remaining 52 the value. The engine keeps both in one buffer, while SQLite and LMDB take them as
// separate blobs of exactly these sizes.
constexpr int kRecLen = 64;
constexpr int kKeyLen = 12;
constexpr int kValLen = kRecLen - kKeyLen;

// Settings taken from the command line. The strace child gets its own set through the same
// options, so straceCalls() must pass on whatever changes the work a child does, such as sizes,
// seconds and durable.
struct Options {
  std::vector<long> sizes{10000, 100000};
  int rounds = 3;
  double seconds = 1.0;  // the writer-with-readers workload, per round
  bool durable = false;
  bool strace = false;
  std::string dir = "/dev/shm";
  std::string systems;   // comma-separated names, empty for all
  std::string only;      // system:workload (the strace child)
  long childOps = -1;    // the strace child: -1 whole workload, 0 set-up only
};
// Filled by parse() before a store is made; Sqlite::open() and Lmdb::open() read the durable
// setting from here, not from a parameter.
Options opt;

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Ends the process with status 1 and does not come back, so callers go on without an else branch.
// An unknown option ends with status 2 from main() instead.
void die(const char* what) {
  std::fprintf(stderr, "isampeers: error: %s\n", what);
  std::exit(1);
}

// Zero padding makes byte order the same as numeric order, so a scan in key order runs from 0 to
// n-1. Record 42 becomes 000000000042. The terminator snprintf writes stays in buf, because the
// stores take exactly 12 bytes.
void makeKey(long i, char* key) {
  char buf[kKeyLen + 1];
  std::snprintf(buf, sizeof buf, "%012ld", i);
  std::memcpy(key, buf, kKeyLen);
}

// Fills the value with a run of letters that depends on the record and on gen, so a rewrite with
// another gen changes the bytes. For i = 27 and gen = 1 the first letter is at (27 + 0 + 1) % 26 =
// 2, a 'c'.
void makeValue(long i, int gen, char* val) {
  for (int j = 0; j < kValLen; ++j) val[j] = static_cast<char>('a' + (i + j + gen) % 26);
}

// Read and write system calls of this process so far (/proc/self/io).
long syscalls() {
  // The kernel counts pread and pwrite here as well, but not locks, opens or access through a
  // memory map. LMDB's reads of its map therefore do not show in this figure. Where the file
  // cannot be opened the count is 0, and so is each difference taken from it.
  FILE* f = std::fopen("/proc/self/io", "r");
  if (!f) return 0;
  char line[128];
  long total = 0;
  while (std::fgets(line, sizeof line, f)) {
    long v;
    // Adds up the syscr and syscw lines; the byte counters in the same file match neither pattern
    // and are passed over.
    if (std::sscanf(line, "syscr: %ld", &v) == 1 || std::sscanf(line, "syscw: %ld", &v) == 1)
      total += v;
  }
  std::fclose(f);
  return total;
}

// ---------------------------------------------------------------- stores
class Store {
 public:
  virtual ~Store() = default;
  // Keys are kKeyLen bytes and values kValLen bytes in all calls below, with no terminator. The
  // path is a directory that must exist; each store puts its own file name under it.
  virtual void create(const std::string& path) = 0;  // new, empty, opened
  virtual void open(const std::string& path) = 0;
  virtual void close() = 0;
  // Failure is reported by false, and the workloads treat it as the end of the run. The one
  // exception is the writer beside readers, which asks busy() and tries another record.
  virtual bool insert(const char* key, const char* val) = 0;
  virtual bool get(const char* key, char* val) = 0;
  virtual bool update(const char* key, const char* val) = 0;
  virtual bool remove(const char* key) = 0;
  virtual long scan() = 0;  // records in key order
  // The last change failed only because another holder had the record
  // locked (the engine's automatic locking keeps the record a read read).
  virtual bool busy() const { return false; }
};

// The engine in one open mode.
class Engine : public Store {
 public:
  // The lock mode is joined with ISINOUT, since the same handle has to read and write. The key is
  // one part of 12 bytes at offset 0 of the record.
  explicit Engine(int32_t mode) : mode_(ISINOUT | mode) {
    key_.flags = 0;
    key_.nparts = 1;
    key_.parts[0] = {0, kKeyLen, ISKIND_CHAR};
  }
  void create(const std::string& path) override {
    name_ = path + "/T";
    h_ = isbuild(name_.c_str(), kRecLen, &key_, mode_);
    if (h_ < 0) die("isbuild failed");
  }
  void open(const std::string& path) override {
    name_ = path + "/T";
    h_ = isopen(name_.c_str(), mode_);
    if (h_ < 0) die("isopen failed");
  }
  // The handle goes back to -1, so a second close() does nothing. The class has no destructor that
  // closes, so the owner has to call this.
  void close() override {
    if (h_ >= 0) isclose(h_);
    h_ = -1;
  }
  bool insert(const char* key, const char* val) override {
    std::memcpy(rec_, key, kKeyLen);
    std::memcpy(rec_ + kKeyLen, val, kValLen);
    return iswrite(h_, rec_) == 0;
  }
  // The record buffer serves both ways: the key goes in at the front, and the read leaves the
  // found record in the same buffer, from which the value is copied out.
  bool get(const char* key, char* val) override {
    std::memcpy(rec_, key, kKeyLen);
    if (isread(h_, rec_, ISEQUAL) != 0) return false;
    std::memcpy(val, rec_ + kKeyLen, kValLen);
    return true;
  }
  // The record to change is named by the key bytes in the buffer, so the key is copied in along
  // with the new value.
  bool update(const char* key, const char* val) override {
    std::memcpy(rec_, key, kKeyLen);
    std::memcpy(rec_ + kKeyLen, val, kValLen);
    return isrewrite(h_, rec_) == 0;
  }
  bool remove(const char* key) override {
    std::memcpy(rec_, key, kKeyLen);
    return isdelete(h_, rec_) == 0;
  }
  // A record the readers keep locked (automatic locking), or a header lock
  // not had within the wait bound (a starved writer).
  bool busy() const override { return iserror == ISELOCKED || iserror == ISEFLOCKED; }
  long scan() override {
    long n = 0;
    // The position is set before the first record, and each ISNEXT read then moves on by one. The
    // loop stops at the first read that fails, so an error ends the count early and shows up as a
    // wrong total in the scan workload.
    if (isstart(h_, &key_, 0, rec_, ISFIRST) != 0) return 0;
    while (isread(h_, rec_, ISNEXT) == 0) ++n;
    return n;
  }

 private:
  int32_t mode_;
  isamKey key_{};
  std::string name_;
  int h_ = -1;
  char rec_[kRecLen] = {};
};

// SQLite with a journal mode and a locking mode.
class Sqlite : public Store {
 public:
  Sqlite(const char* journal, bool exclusive) : journal_(journal), exclusive_(exclusive) {}
  ~Sqlite() override { close(); }
  // open() already tries to prepare the statements, which fails while there is no table. They are
  // prepared again here once the table exists.
  void create(const std::string& path) override {
    open(path);
    exec("CREATE TABLE t(k BLOB PRIMARY KEY, v BLOB) WITHOUT ROWID");
    prepare();
  }
  void open(const std::string& path) override {
    if (sqlite3_open_v2((path + "/t.db").c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK)
      die("sqlite3_open_v2 failed");
    // A statement that meets another connection's lock waits for up to 60 seconds before it fails,
    // so the writer and the readers need no retry loop of their own.
    sqlite3_busy_timeout(db_, 60000);
    exec((std::string("PRAGMA journal_mode=") + journal_).c_str());
    exec(opt.durable ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=OFF");
    if (exclusive_) exec("PRAGMA locking_mode=EXCLUSIVE");
    prepare();
  }
  void close() override {
    // The references let the loop clear the members themselves. Statements have to be finalized
    // first, because sqlite3_close refuses to close a connection that still has some. With all
    // pointers cleared, the destructor may call this again.
    for (sqlite3_stmt*& s : {std::ref(ins_), std::ref(sel_), std::ref(upd_), std::ref(del_),
                             std::ref(scan_), std::ref(first_)}) {
      if (s) sqlite3_finalize(s);
      s = nullptr;
    }
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
  }
  bool insert(const char* key, const char* val) override {
    return run(ins_, key, val);
  }
  bool get(const char* key, char* val) override {
    // SQLITE_STATIC makes SQLite use the caller's bytes without a copy, so the key must stay in
    // place until the step is done.
    sqlite3_bind_blob(sel_, 1, key, kKeyLen, SQLITE_STATIC);
    bool ok = sqlite3_step(sel_) == SQLITE_ROW;
    // The blob belongs to the statement and is valid only until the reset below, so it is copied
    // before that.
    if (ok) std::memcpy(val, sqlite3_column_blob(sel_, 0), kValLen);
    sqlite3_reset(sel_);
    return ok;
  }
  bool update(const char* key, const char* val) override {
    // An UPDATE that matches no row still ends with SQLITE_DONE, so the change count tells whether
    // the record was there. An INSERT needs no such check, since a duplicate key fails the step.
    return run(upd_, key, val) && sqlite3_changes(db_) == 1;
  }
  bool remove(const char* key) override {
    return run(del_, key, nullptr) && sqlite3_changes(db_) == 1;
  }
  // Each step its own statement (and so its own transaction), as each
  // read of the engine is.
  long scan() override {
    long n = 0;
    // The last key seen is the only state carried from one step to the next. It lives in this
    // buffer because the blob it came from is gone after the reset.
    char last[kKeyLen];
    if (sqlite3_step(first_) == SQLITE_ROW) {
      std::memcpy(last, sqlite3_column_blob(first_, 0), kKeyLen);
      ++n;
    }
    sqlite3_reset(first_);
    if (!n) return 0;
    for (;;) {
      sqlite3_bind_blob(scan_, 1, last, kKeyLen, SQLITE_STATIC);
      bool row = sqlite3_step(scan_) == SQLITE_ROW;
      if (row) std::memcpy(last, sqlite3_column_blob(scan_, 0), kKeyLen);
      // The reset ends the read transaction of this step, and it comes before the test for the end
      // so that the last, empty step is closed as well.
      sqlite3_reset(scan_);
      if (!row) return n;
      ++n;
    }
  }

 private:
  void exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) die(err ? err : sql);
  }
  void prep(sqlite3_stmt** s, const char* sql) {
    // A statement that is already prepared is kept, so prepare() can be called again and fills in
    // only the ones still null.
    if (*s) return;
    // Failure is quiet on purpose of the first call from create(), where the table is not there
    // yet; the pointer stays null for the next try.
    if (sqlite3_prepare_v2(db_, sql, -1, s, nullptr) != SQLITE_OK) *s = nullptr;
  }
  void prepare() {
    prep(&ins_, "INSERT INTO t(k, v) VALUES(?1, ?2)");
    prep(&sel_, "SELECT v FROM t WHERE k = ?1");
    prep(&upd_, "UPDATE t SET v = ?2 WHERE k = ?1");
    prep(&del_, "DELETE FROM t WHERE k = ?1");
    prep(&first_, "SELECT k, v FROM t ORDER BY k LIMIT 1");
    prep(&scan_, "SELECT k, v FROM t WHERE k > ?1 ORDER BY k LIMIT 1");
  }
  // Runs one statement that returns no rows, outside an explicit transaction, so it commits by
  // itself. A null val leaves the second parameter unbound, which suits the DELETE, as it has only
  // one.
  bool run(sqlite3_stmt* s, const char* key, const char* val) {
    sqlite3_bind_blob(s, 1, key, kKeyLen, SQLITE_STATIC);
    if (val) sqlite3_bind_blob(s, 2, val, kValLen, SQLITE_STATIC);
    bool ok = sqlite3_step(s) == SQLITE_DONE;
    // Without the reset the statement could not take new bindings for the next call.
    sqlite3_reset(s);
    return ok;
  }

  const char* journal_;
  bool exclusive_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt *ins_ = nullptr, *sel_ = nullptr, *upd_ = nullptr, *del_ = nullptr,
               *scan_ = nullptr, *first_ = nullptr;
};

// LMDB, one environment per open.
class Lmdb : public Store {
 public:
  ~Lmdb() override { close(); }
  void create(const std::string& path) override { open(path); }
  void open(const std::string& path) override {
    if (mdb_env_create(&env_) != 0) die("mdb_env_create failed");
    // The map size is the upper limit of the database, here 4 GiB of address space. A write that
    // needs more fails with MDB_MAP_FULL.
    mdb_env_set_mapsize(env_, size_t(4) << 30);
    mdb_env_set_maxreaders(env_, 126);
    // With MDB_NOSUBDIR the path names the data file itself and not a directory.
    unsigned flags = MDB_NOSUBDIR | (opt.durable ? 0u : unsigned(MDB_NOSYNC));
    if (mdb_env_open(env_, (path + "/t.mdb").c_str(), flags, 0644) != 0) die("mdb_env_open failed");
    MDB_txn* t;
    // The database handle is opened in a write transaction that is then committed; only after the
    // commit can later transactions use the handle.
    mdb_txn_begin(env_, nullptr, 0, &t);
    if (mdb_dbi_open(t, nullptr, 0, &dbi_) != 0) die("mdb_dbi_open failed");
    mdb_txn_commit(t);
  }
  void close() override {
    // The reset read transaction still belongs to the environment, so it is ended before the
    // environment is closed.
    if (rtxn_) mdb_txn_abort(rtxn_);
    rtxn_ = nullptr;
    if (env_) mdb_env_close(env_);
    env_ = nullptr;
  }
  // MDB_NOOVERWRITE makes a key that is already stored an error, as the unique key does in the
  // other stores.
  bool insert(const char* key, const char* val) override { return put(key, val, MDB_NOOVERWRITE); }
  bool get(const char* key, char* val) override {
    MDB_txn* t = reader();
    MDB_val k{kKeyLen, const_cast<char*>(key)}, v;
    bool ok = mdb_get(t, dbi_, &k, &v) == 0;
    // The value points into the map and holds only as long as the transaction, so it is copied
    // before the reset.
    if (ok) std::memcpy(val, v.mv_data, kValLen);
    mdb_txn_reset(t);
    return ok;
  }
  // With flags 0 mdb_put replaces the value, and would also store a key that is not there. The
  // workloads rewrite only keys they inserted before.
  bool update(const char* key, const char* val) override { return put(key, val, 0); }
  bool remove(const char* key) override {
    MDB_txn* t;
    if (mdb_txn_begin(env_, nullptr, 0, &t) != 0) return false;
    MDB_val k{kKeyLen, const_cast<char*>(key)};
    if (mdb_del(t, dbi_, &k, nullptr) != 0) {
      mdb_txn_abort(t);
      return false;
    }
    // mdb_txn_commit frees the transaction even when it fails, so there is no abort after it.
    return mdb_txn_commit(t) == 0;
  }
  // Each step its own read transaction: the cursor is renewed and finds
  // its place again from the last key.
  long scan() override {
    MDB_txn* t = reader();
    MDB_cursor* c;
    mdb_cursor_open(t, dbi_, &c);
    MDB_val k, v;
    long n = 0;
    char last[kKeyLen], sink[kValLen];
    int r = mdb_cursor_get(c, &k, &v, MDB_FIRST);
    while (r == 0) {
      // The key is copied out before the transaction is reset, because its bytes lie in the map
      // and the next lookup starts from them. Copying the value as well makes the scan fetch whole
      // records.
      std::memcpy(last, k.mv_data, kKeyLen);
      std::memcpy(sink, v.mv_data, kValLen);
      ++n;
      mdb_txn_reset(t);
      mdb_txn_renew(t);
      mdb_cursor_renew(t, c);
      k = {kKeyLen, last};
      r = mdb_cursor_get(c, &k, &v, MDB_SET_RANGE);
      // MDB_SET_RANGE stops at the first key not less than the last one. That is normally the last
      // key itself, and one more step is needed; had it been deleted meanwhile, the cursor would
      // already be on the next record.
      if (r == 0 && k.mv_size == kKeyLen && std::memcmp(k.mv_data, last, kKeyLen) == 0)
        r = mdb_cursor_get(c, &k, &v, MDB_NEXT);
    }
    // A cursor of a read-only transaction is not freed with it and has to be closed by hand.
    mdb_cursor_close(c);
    mdb_txn_reset(t);
    return n;
  }

 private:
  // Begins the read transaction on first use and renews the same one afterwards, which saves
  // allocating it for each read. The caller must reset it before the next call, since only a reset
  // transaction can be renewed.
  MDB_txn* reader() {
    if (rtxn_)
      mdb_txn_renew(rtxn_);
    else
      mdb_txn_begin(env_, nullptr, MDB_RDONLY, &rtxn_);
    return rtxn_;
  }
  // One write transaction for one record. A failed put aborts, so the write lock is released and
  // the next writer can go on.
  bool put(const char* key, const char* val, unsigned flags) {
    MDB_txn* t;
    if (mdb_txn_begin(env_, nullptr, 0, &t) != 0) return false;
    MDB_val k{kKeyLen, const_cast<char*>(key)}, v{kValLen, const_cast<char*>(val)};
    if (mdb_put(t, dbi_, &k, &v, flags) != 0) {
      mdb_txn_abort(t);
      return false;
    }
    return mdb_txn_commit(t) == 0;
  }

  MDB_env* env_ = nullptr;
  MDB_dbi dbi_ = 0;
  MDB_txn* rtxn_ = nullptr;
};

// A system is a factory and not a store, since each run, each open-read-close step and each reader
// process needs a store of its own.
struct System {
  const char* name;
  std::function<std::unique_ptr<Store>()> make;
  bool shared = true;  // other processes may open the store meanwhile
};

std::vector<System> systems() {
  return {
      {"eng-shared", [] { return std::make_unique<Engine>(ISMANULOCK); }},
      {"eng-auto", [] { return std::make_unique<Engine>(ISAUTOLOCK); }},
      {"eng-excl", [] { return std::make_unique<Engine>(ISEXCLLOCK); }, false},
      {"sql-delete", [] { return std::make_unique<Sqlite>("DELETE", false); }},
      {"sql-wal", [] { return std::make_unique<Sqlite>("WAL", false); }},
      {"sql-excl", [] { return std::make_unique<Sqlite>("WAL", true); }, false},
      {"lmdb", [] { return std::make_unique<Lmdb>(); }},
  };
}

// The position in this list is the number of the workload: timed(), the --only option and the goal
// rules in main() all use it. A new entry in the middle would shift them.
const char* const kWorkloads[] = {"insert",        "point-read", "scan",          "rewrite",
                                  "del+reinsert",  "open-read-close", "writer|4r",
                                  "readers|1w"};
constexpr int kNWork = 8;

// Both figures stay 0 for a workload that did not run, such as the two with readers on an
// exclusive system.
struct Result {
  double opsPerSec = 0;
  double callsPerOp = 0;
};

// ---------------------------------------------------------------- workloads
class Run {
 public:
  Run(const System& sys, long n, const std::string& dir, unsigned seed)
      : sys_(sys), n_(n), dir_(dir), rng_(seed) {
    // The insert order is a shuffle of 0 to n-1, so each key is stored once but not in key order.
    // The seed fixes both the shuffle and the later random picks, and two systems given the same
    // seed and size work on the same sequence.
    perm_.resize(static_cast<size_t>(n));
    for (long i = 0; i < n; ++i) perm_[static_cast<size_t>(i)] = i;
    std::shuffle(perm_.begin(), perm_.end(), rng_);
  }

  // Every workload in order on one store; results by workload index.
  void all(Result* out, int only = -1, long ops = -1) {
    // The directory is emptied first, because records left from another run would make the inserts
    // fail on duplicate keys.
    std::string cmd = "rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "'";
    if (std::system(cmd.c_str()) != 0) die("cannot make the store directory");
    store_ = sys_.make();
    store_->create(dir_);
    char key[kKeyLen], val[kValLen];
    timed(out, 0, only, ops, n_, [&](long i) {
      makeKey(perm_[static_cast<size_t>(i)], key);
      makeValue(perm_[static_cast<size_t>(i)], 0, val);
      if (!store_->insert(key, val)) die("insert failed");
    });
    if (only == 0) return finish();
    // Small tables are read more than once over, so that the timed stretch is not too short: 10000
    // records still get 100000 reads.
    const long reads = std::max<long>(n_, 100000);
    timed(out, 1, only, ops, reads, [&](long) {
      long k = pick();
      makeKey(k, key);
      if (!store_->get(key, val)) die("point read failed");
    });
    // Aims at about 200000 records read in total: 20 scans of 10000 records, 2 of 100000, and 1
    // where the table is larger than that.
    long scans = std::max<long>(1, 200000 / n_);
    timed(out, 2, only, ops, scans * n_, [&](long i) {
      // The operation is called once for each record, but only each n-th call does a whole scan.
      // The rate therefore comes out in records per second and not in scans.
      if (i % n_ != 0) return;
      if (store_->scan() != n_) die("scan did not see every record");
    });
    const long rewrites = std::min<long>(n_, 50000);
    timed(out, 3, only, ops, rewrites, [&](long i) {
      long k = pick();
      makeKey(k, key);
      // Generations 1 to 7 differ from the 0 used for the insert, so the first rewrite of a record
      // changes its value.
      makeValue(k, static_cast<int>(i % 7) + 1, val);
      if (!store_->update(key, val)) die("rewrite failed");
    });
    const long pairs = std::min<long>(n_, 20000);
    timed(out, 4, only, ops, pairs, [&](long) {
      long k = pick();
      makeKey(k, key);
      makeValue(k, 0, val);
      // The record goes straight back in, so the store is complete after each pair and later picks
      // find their key. One operation here is two transactions.
      if (!store_->remove(key)) die("delete failed");
      if (!store_->insert(key, val)) die("re-insert failed");
    });
    // The store is closed before the next workloads open the same files again. An exclusive system
    // would otherwise meet its own lock, and no open database is carried over the forks of
    // writerWithReaders().
    store_->close();
    timed(out, 5, only, ops, 2000, [&](long) {
      long k = pick();
      makeKey(k, key);
      std::unique_ptr<Store> s = sys_.make();
      s->open(dir_);
      if (!s->get(key, val)) die("open-read-close read failed");
      s->close();
    });
    if (sys_.shared && (only < 0 || only == 6 || only == 7)) writerWithReaders(out, only, ops);
    finish();
  }

 private:
  // The range includes both ends, so a pick names one of the n stored records. The same record may
  // come up more than once.
  long pick() { return std::uniform_int_distribution<long>(0, n_ - 1)(rng_); }

  void finish() {
    if (store_) store_->close();
    store_.reset();
    std::string cmd = "rm -rf '" + dir_ + "'";
    if (std::system(cmd.c_str()) != 0) die("cannot remove the store directory");
  }

  // Runs count operations (only the set-up when the strace child asks for
  // 0), with their rate and read/write calls per operation.
  template <class Op>
  void timed(Result* out, int w, int only, long ops, long count, Op op) {
    if (only >= 0 && only != w && w != 0) {
      // Another workload's set-up still needs the records.
      return;
    }
    // With ops at 0 the child stops after the inserts of workload 0, which are the set-up the
    // others have in common. Other values of ops run the workload in full.
    if (only == w && ops == 0 && w != 0) return;
    long c0 = syscalls();
    auto t0 = Clock::now();
    for (long i = 0; i < count; ++i) op(i);
    double s = since(t0);
    long c1 = syscalls();
    out[w].opsPerSec = count / s;
    out[w].callsPerOp = double(c1 - c0) / count;
  }

  // One writer rewriting at random and four reader processes reading at
  // random, for the set time.
  void writerWithReaders(Result* out, int only, long ops) {
    if (only >= 0 && ops == 0) return;
    struct Shared {
      std::atomic<int> ready;
      std::atomic<int> go;
      std::atomic<int> stop;
      std::atomic<long> reads[4];
      std::atomic<long> calls[4];
    };
    // The mapping is made before the forks and is shared, so parent and readers see the same
    // counters. Private memory would give each child a copy.
    void* mem = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (mem == MAP_FAILED) die("mmap failed");
    Shared* sh = new (mem) Shared{};
    std::vector<pid_t> kids;
    for (int r = 0; r < 4; ++r) {
      pid_t pid = fork();
      if (pid < 0) die("fork failed");
      if (pid == 0) {
        // A writer that fails ends its readers with it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have died before prctl took effect, and then no signal would come. A
        // reader that init has adopted therefore leaves by itself.
        if (getppid() == 1) _exit(4);
        std::mt19937 rng(1000u + unsigned(r));
        // The reader opens the store after the fork, as neither an SQLite connection nor an LMDB
        // environment may be used across one.
        std::unique_ptr<Store> s = sys_.make();
        s->open(dir_);
        char key[kKeyLen], val[kValLen];
        // Counting in comes after the open, so the parent gives the start only when all four
        // readers can read at once, and opening stays out of the measured time.
        sh->ready.fetch_add(1);
        while (!sh->go.load()) usleep(100);
        long n = 0, c0 = syscalls();
        while (!sh->stop.load(std::memory_order_relaxed)) {
          makeKey(std::uniform_int_distribution<long>(0, n_ - 1)(rng), key);
          if (!s->get(key, val)) _exit(3);
          ++n;
        }
        // The totals are written once after the loop; the parent reads them only after waitpid,
        // when they are final.
        sh->calls[r] = syscalls() - c0;
        sh->reads[r] = n;
        s->close();
        // _exit leaves without running the exit handlers or flushing the stdio buffers copied from
        // the parent.
        _exit(0);
      }
      kids.push_back(pid);
    }
    std::unique_ptr<Store> w = sys_.make();
    w->open(dir_);
    while (sh->ready.load() < 4) usleep(100);
    char key[kKeyLen], val[kValLen];
    sh->go = 1;
    long writes = 0, c0 = syscalls();
    auto t0 = Clock::now();
    double s = 0;
    // The last value of s, at or just above the set time, is the divisor for the rates below, so
    // an operation that overruns the limit is counted with its time.
    while ((s = since(t0)) < opt.seconds) {
      long k = pick();
      makeKey(k, key);
      makeValue(k, static_cast<int>(writes % 5) + 1, val);
      // A rewrite held off by a lock is not counted as a write, and the loop goes on with a new
      // random record. The calls it cost still count towards the calls per write.
      if (w->update(key, val))
        ++writes;
      else if (!w->busy())
        die(("writer's rewrite failed, error " + std::to_string(iserror)).c_str());
    }
    long c1 = syscalls();
    sh->stop = 1;
    bool failed = false;
    for (pid_t p : kids) {
      int st = 0;
      waitpid(p, &st, 0);
      // A reader killed by a signal and one that left with a status other than 0 both count as
      // failed.
      failed |= !WIFEXITED(st) || WEXITSTATUS(st) != 0;
    }
    w->close();
    if (failed) die("a reader process failed");
    long reads = 0, rcalls = 0;
    for (int r = 0; r < 4; ++r) {
      reads += sh->reads[r];
      rcalls += sh->calls[r];
    }
    out[6].opsPerSec = writes / s;
    out[6].callsPerOp = writes ? double(c1 - c0) / writes : 0;
    out[7].opsPerSec = reads / s;
    out[7].callsPerOp = reads ? double(rcalls) / reads : 0;
    munmap(mem, sizeof(Shared));
  }

  const System& sys_;
  long n_;
  std::string dir_;
  std::mt19937 rng_;
  std::vector<long> perm_;
  std::unique_ptr<Store> store_;
};

// Takes the list by value, as it has to sort it. An even count gives the mean of the middle two:
// 1, 2, 3, 4 gives 2.5.
double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// strace -c -f totals: the calls of a child that runs one workload, less
// those of one that only sets it up.
long straceCalls(const char* self, const std::string& sysname, int w, long n, bool setupOnly) {
  std::string out = opt.dir + "/isampeers-strace.txt";
  char cmd[1024];
  // The child gets one size and one workload, and its own output is thrown away; only the summary
  // strace writes to the file is used. With setupOnly it gets --child-ops 0 and otherwise -1.
  std::snprintf(cmd, sizeof cmd,
                "strace -f -c -o '%s' '%s' --only %s:%d --sizes %ld --seconds %g --child-ops %d "
                "--dir '%s'%s > /dev/null",
                out.c_str(), self, sysname.c_str(), w, n, opt.seconds, setupOnly ? 0 : -1,
                opt.dir.c_str(), opt.durable ? " --durable" : "");
  // Failure, such as strace not being installed, gives -1, which the caller prints as -1.00 and
  // does not treat as an error.
  if (std::system(cmd) != 0) return -1;
  FILE* f = std::fopen(out.c_str(), "r");
  if (!f) return -1;
  char line[512];
  long total = -1;
  while (std::fgets(line, sizeof line, f)) {
    if (!std::strstr(line, "total")) continue;
    // % time, seconds, usecs/call, calls, errors, "total"
    char* p = line;
    std::vector<std::string> words;
    for (char* t = std::strtok(p, " \t\n"); t; t = std::strtok(nullptr, " \t\n")) words.push_back(t);
    // calls is the last number before "total" (errors may sit between).
    for (size_t i = 0; i + 1 < words.size(); ++i)
      if (words[i + 1] == "total" || (i + 2 < words.size() && words[i + 2] == "total")) {
        total = std::atol(words[words.size() >= 4 ? 3 : i].c_str());
        break;
      }
  }
  std::fclose(f);
  std::remove(out.c_str());
  return total;
}

void usage() {
  std::printf(
      "usage: isampeers_bench [options]\n"
      "The record engine (shared, automatic and exclusive modes) beside SQLite\n"
      "(DELETE and WAL journals, exclusive locking) and LMDB on 64-byte records\n"
      "with a 12-byte unique key, interleaved rounds, medians and ratios.\n"
      "  --sizes N,N,...   table sizes (default 10000,100000; 1000000 is slow)\n"
      "  --rounds R        rounds of every system (default 3)\n"
      "  --seconds S       length of the writer-with-4-readers run (default 1)\n"
      "  --durable         SQLite synchronous=FULL, LMDB with sync; the engine\n"
      "                    syncs when it offers a setting for it\n"
      "  --strace          also count every system call per operation under\n"
      "                    strace -c -f, single-process workloads (slow)\n"
      "  --dir D           tmpfs directory for the stores (default /dev/shm)\n"
      "  --systems A,B     only these systems (ratios need both sides)\n"
      "  --help            this text\n");
}

bool parse(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Returns the word after the option and moves i onto it, so the loop does not take the value
    // for an option.
    auto next = [&]() -> const char* {
      if (i + 1 >= argc) die(("missing value after " + a).c_str());
      return argv[++i];
    };
    if (a == "--help") {
      usage();
      std::exit(0);
    } else if (a == "--sizes") {
      opt.sizes.clear();
      std::string s = next();
      // The test allows p to equal the length, so an empty piece is looked at too: with 10, after
      // the comma p is 3, the piece is empty, reads as 0 and is refused.
      for (size_t p = 0; p <= s.size();) {
        size_t q = s.find(',', p);
        if (q == std::string::npos) q = s.size();
        long v = std::atol(s.substr(p, q - p).c_str());
        if (v < 1) die("a size must be a positive number");
        opt.sizes.push_back(v);
        p = q + 1;
      }
    } else if (a == "--rounds") {
      opt.rounds = std::atoi(next());
      if (opt.rounds < 1) die("--rounds must be at least 1");
    } else if (a == "--seconds") {
      opt.seconds = std::atof(next());
      // Written as a negation so that a NaN is refused as well.
      if (!(opt.seconds > 0)) die("--seconds must be positive");
    } else if (a == "--durable") {
      opt.durable = true;
    } else if (a == "--strace") {
      opt.strace = true;
    } else if (a == "--dir") {
      opt.dir = next();
    } else if (a == "--systems") {
      opt.systems = next();
    } else if (a == "--only") {
      opt.only = next();
    } else if (a == "--child-ops") {
      opt.childOps = std::atol(next());
    } else {
      std::fprintf(stderr, "isampeers: error: unknown option %s (see --help)\n", a.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!parse(argc, argv)) return 2;
  // Line buffering makes each finished line appear at once even when the output goes to a file or
  // a pipe, which matters in a run this long.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  signal(SIGPIPE, SIG_IGN);
  std::vector<System> sys = systems();
  if (!opt.systems.empty()) {
    // Commas on both ends of the list and of each name make only whole names match. Names not
    // known are passed over as long as one is.
    std::string list = "," + opt.systems + ",";
    std::vector<System> kept;
    for (const System& s : sys)
      if (list.find("," + std::string(s.name) + ",") != std::string::npos) kept.push_back(s);
    if (kept.empty()) die("--systems names no known system");
    sys = kept;
  }
  // The process number keeps two runs apart, and also a strace child from its parent, since each
  // builds its own store directory.
  const std::string base = opt.dir + "/isampeers-" + std::to_string(getpid());

  if (!opt.only.empty()) {  // the strace child: one system, one workload
    size_t colon = opt.only.find(':');
    std::string name = opt.only.substr(0, colon);
    int w = std::atoi(opt.only.substr(colon + 1).c_str());
    for (const System& s : sys)
      if (name == s.name) {
        Result r[kNWork];
        Run(s, opt.sizes[0], base + "-" + name, 7).all(r, w, opt.childOps);
        return 0;
      }
    die("unknown system");
  }

  std::printf("isampeers: %zu systems, %d rounds, %s, stores in %s\n", sys.size(), opt.rounds,
              opt.durable ? "durable (SQLite FULL, LMDB sync; the engine has no sync setting "
                            "in this build)"
                          : "no fsync",
              opt.dir.c_str());
  // Starts above any real ratio, so the first pair with a goal replaces it. The text stays empty
  // when --systems leaves no such pair.
  double worst = 1e300;
  std::string worstWhat;
  for (long n : opt.sizes) {
    // results[system][workload] over rounds
    std::vector<std::vector<std::vector<Result>>> res(
        sys.size(), std::vector<std::vector<Result>>(kNWork));
    for (int round = 0; round < opt.rounds; ++round) {
      for (size_t k = 0; k < sys.size(); ++k) {
        // Each round starts one system further on: with 7 systems round 1 runs 1 to 6 and then 0.
        // No system thus always gets the same place. Results are stored under s, the system, and
        // not under k.
        size_t s = (k + static_cast<size_t>(round)) % sys.size();  // rotate the order
        Result r[kNWork];
        // The seed depends on the round alone, so all systems in a round get the same keys in the
        // same order.
        Run(sys[s], n, base + "-" + sys[s].name, 7u + unsigned(round)).all(r);
        for (int w = 0; w < kNWork; ++w) res[s][static_cast<size_t>(w)].push_back(r[w]);
      }
    }
    std::vector<std::vector<Result>> med(sys.size(), std::vector<Result>(kNWork));
    for (size_t s = 0; s < sys.size(); ++s)
      for (int w = 0; w < kNWork; ++w) {
        std::vector<double> ops, calls;
        for (const Result& r : res[s][static_cast<size_t>(w)]) {
          ops.push_back(r.opsPerSec);
          calls.push_back(r.callsPerOp);
        }
        // The two medians are taken apart from each other and may come from different rounds.
        med[s][static_cast<size_t>(w)] = {median(ops), median(calls)};
      }
    std::printf("\n== %ld records: ops/s (median of %d), read+write calls per op\n", n, opt.rounds);
    std::printf("%-16s", "workload");
    for (const System& s : sys) std::printf(" %18s", s.name);
    std::printf("\n");
    for (int w = 0; w < kNWork; ++w) {
      std::printf("%-16s", kWorkloads[w]);
      for (size_t s = 0; s < sys.size(); ++s)
        std::printf(" %10.0f (%5.2f)", med[s][static_cast<size_t>(w)].opsPerSec,
                    med[s][static_cast<size_t>(w)].callsPerOp);
      std::printf("\n");
    }
    if (opt.strace) {
      std::printf("all system calls per op (strace -c -f)\n%-16s", "workload");
      for (const System& s : sys) std::printf(" %18s", s.name);
      std::printf("\n");
      std::vector<long> setups;
      // The set-up is the same for workloads 1 to 5, so it is traced once for each system and
      // subtracted from each of them.
      for (const System& s : sys) setups.push_back(straceCalls(argv[0], s.name, 0, n, true));
      for (int w = 1; w <= 5; ++w) {
        std::printf("%-16s", kWorkloads[w]);
        for (const System& s : sys) {
          long whole = straceCalls(argv[0], s.name, w, n, false);
          // The index comes from the address of s, which works only because the loop goes over sys
          // by reference.
          long setup = setups[static_cast<size_t>(&s - sys.data())];
          const Result& m = med[&s - sys.data()][static_cast<size_t>(w)];
          // These counts must stay equal to those in Run::all(), or the calls are divided by the
          // wrong number of operations.
          long ops = w == 1 ? std::max<long>(n, 100000)
                   : w == 2 ? std::max<long>(1, 200000 / n) * n
                   : w == 3 ? std::min<long>(n, 50000)
                   : w == 4 ? std::min<long>(n, 20000)
                   : w == 5 ? 2000
                            : static_cast<long>(m.opsPerSec * opt.seconds);
          std::printf(" %18.2f", whole < 0 || setup < 0 || ops <= 0 ? -1.0 : double(whole - setup) / ops);
        }
        std::printf("\n");
      }
    }
    // Ratios: each engine mode against each peer.
    std::printf("ratio engine/peer  %s\n", "(goal pairs marked *)");
    struct Pair {
      size_t eng, peer;
    };
    // The size of sys stands for a name that was not found; pairs with such an index are dropped
    // below.
    auto indexOf = [&](const char* name) {
      for (size_t i = 0; i < sys.size(); ++i)
        if (std::strcmp(sys[i].name, name) == 0) return i;
      return sys.size();
    };
    const char* const names[][2] = {{"eng-shared", "sql-delete"}, {"eng-shared", "sql-wal"},
                                    {"eng-shared", "lmdb"},       {"eng-auto", "sql-delete"},
                                    {"eng-auto", "sql-wal"},      {"eng-excl", "sql-excl"},
                                    {"eng-excl", "lmdb"}};
    std::vector<Pair> pairs;
    for (const auto& nm : names) {
      Pair p{indexOf(nm[0]), indexOf(nm[1])};
      if (p.eng < sys.size() && p.peer < sys.size()) pairs.push_back(p);
    }
    std::printf("%-16s", "workload");
    for (const Pair& p : pairs) {
      // Skips the four characters of "eng-", so the heading reads shared/sql-wal and fits the
      // column.
      std::string h = std::string(sys[p.eng].name + 4) + "/" + sys[p.peer].name;
      std::printf(" %18s", h.c_str());
    }
    std::printf("\n");
    for (int w = 0; w < kNWork; ++w) {
      std::printf("%-16s", kWorkloads[w]);
      for (const Pair& p : pairs) {
        double e = med[p.eng][static_cast<size_t>(w)].opsPerSec;
        double q = med[p.peer][static_cast<size_t>(w)].opsPerSec;
        // A peer that did not run the workload has a rate of 0, and the ratio is then given as 0
        // without dividing.
        double r = q > 0 ? e / q : 0;
        // Goals: shared and exclusive at or ahead of SQLite's matching
        // modes everywhere (the writer against WAL's writer; the readers
        // under a writer are shown, not a goal); point reads a third of
        // LMDB's.
        double goal = 0;
        const bool sqlPeer = std::strncmp(sys[p.peer].name, "sql", 3) == 0;
        const bool autoMode = std::strcmp(sys[p.eng].name, "eng-auto") == 0;
        if (sqlPeer && !autoMode && w != 7) goal = 1.0;
        if (!sys[p.eng].shared && w >= 6) goal = 0;  // one process only
        if (!sqlPeer && w == 1 && !autoMode) goal = 1.0 / 3;
        std::printf(" %17.2f%s", r, goal > 0 ? "*" : " ");
        // Dividing by the goal makes different goals comparable: 0.50 against a third is 1.5 and
        // so better than 1.20 against 1. The text keeps the plain ratio.
        if (goal > 0 && r / goal < worst) {
          worst = r / goal;
          worstWhat = std::string(kWorkloads[w]) + " at " + std::to_string(n) + ": " + sys[p.eng].name +
                      "/" + sys[p.peer].name + " = " + std::to_string(r) +
                      (goal < 1 ? " (goal 0.33)" : " (goal 1.00)");
        }
      }
      std::printf("\n");
    }
  }
  std::printf("\nworst goal ratio: %s\n", worstWhat.c_str());
  return 0;
}
