// Shared pieces of the tests of changes cut short (a crash between two file
// writes, or a write that fails): a table with two indexes whose next
// changes split a full root leaf and a full leaf under it, take nodes from
// the node free list and slots from the slot free list, empty a leaf, and
// the checks after the cut.
#pragma once

#include "isam/engine/isrw.h"
#include "isam/tests/isrw_fixture.h"
#include "isam/engine/isentry.h"
#include "isam/engine/isfree.h"
#include "isam/file/islock.h"
#include "isam/isrepair.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

class CutTest : public RecordTest {
 protected:
  struct Op {
    const char* what;
    std::function<int(int)> run;  // the call, on a handle
    int32_t written;              // a record the call writes anew, else 0
    // What the call must have left, undone or complete, checked on the
    // table open again (before later changes); leftovers of the call
    // outside the table go.
    std::function<void(CutTest&, int)> after = nullptr;
  };

  // The directory of a handle's table, with its separator.
  static std::string dirOf(int h) {
    const std::string& name = ishandlefile(h)->tablename;
    return name.substr(0, name.find_last_of('/') + 1);
  }

  // Runs a call that needs the table alone: the handle is opened again
  // exclusively and whatever handle the call leaves takes its number; the
  // call's status stays.
  static int alone(int h, const std::function<int(int)>& call) {
    const std::string name = ishandlefile(h)->tablename;
    isclose(h);
    int x = isopen(name.c_str(), ISINOUT | ISEXCLLOCK);
    if (x < 0) {
      // The handle comes back as it was, and the call fails with the open.
      const int32_t err = iserror, io = isioerror;
      x = isopen(name.c_str(), ISINOUT);
      if (x >= 0) isadmin_moveto(ishandlefile(x), h);
      iserror = err;
      isioerror = io;
      return -1;
    }
    isadmin_moveto(ishandlefile(x), h);
    const int n = call(h);
    const int32_t err = iserror, io = isioerror;
    if (n >= 0 && ishandlefile(n)) isadmin_moveto(ishandlefile(n), h);
    if (!ishandlefile(h)) {
      x = isopen(name.c_str(), ISINOUT);
      if (x >= 0) isadmin_moveto(ishandlefile(x), h);
    }
    iserror = err;
    isioerror = io;
    return n < 0 ? -1 : 0;
  }

  // The live records of a closed table, by id.
  std::vector<int32_t> idsOf(const std::string& name) {
    const int h = isopen(path(name).c_str(), ISINPUT);
    isamKey k = idKey();
    std::vector<int32_t> out = ids(h, &k);
    isclose(h);
    return out;
  }

  // Removes what calls leave beside the tables: copies and temporary
  // tables (names beginning "is" or ending in "L").
  void dropLeftovers() const {
    for (const auto& e : std::filesystem::directory_iterator(dir_)) {
      const std::string n = e.path().filename().string();
      const std::string stem = n.substr(0, n.find('.'));
      if (n.rfind("is", 0) == 0 || (!stem.empty() && stem.back() == 'L')) std::filesystem::remove(e.path());
    }
  }

  // A call that rebuilds the table keeps every record and leaves no leak.
  static void sameRecords(CutTest& t, int h) {
    isamKey k = idKey();
    EXPECT_EQ(ids(h, &k), t.idsOf("B"));
    EXPECT_EQ(faults(h), "");
    t.dropLeftovers();
  }

  // Each change builds on the ones before it.
  static std::vector<Op> ops() {
    return {
        {"write splitting the full root leaf", [](int h) { return iswrite(h, rec(256, "n256").data()); }, 256},
        {"write splitting a full leaf under the root", [](int h) { return iswrite(h, rec(3, "n003a").data()); }, 3},
        {"rewrite changing the second key", [](int h) { return isrewrite(h, rec(4, "zzz").data()); }, 0},
        {"delete giving the slot list its first node", [](int h) { return isdelete(h, rec(6).data()); }, 0},
        {"write taking the freed slot", [](int h) { return iswrite(h, rec(7, "n007").data()); }, 7},
        {"rewrite by record number", [](int h) { return isrewrec(h, 5, rec(10, "m010").data()); }, 0},
        {"delete", [](int h) { return isdelete(h, rec(8).data()); }, 0},
        {"delete emptying a leaf", [](int h) { return isdelete(h, rec(256).data()); }, 0},
        {"write past the last key", [](int h) { return iswrite(h, rec(999, "a999").data()); }, 999},
        {"an index added",
         [](int h) {
           isamKey k{};
           k.flags = ISKEY_DUPS;
           k.nparts = 1;
           k.parts[0] = {12, 4, ISKIND_CHAR};
           return isaddindex(h, &k);
         },
         0,
         [](CutTest&, int h) {
           // Not there, or there with every record.
           ischeckreport report;
           ASSERT_GE(ischeck(h, &report), 0);
           for (const std::string& leak : report.leaks) EXPECT_NE(leak.rfind("index 2:", 0), 0u) << leak;
         }},
        {"an index removed",
         [](int h) {
           isamKey k = nameKey(ISKEY_DUPS);
           return isdelindex(h, &k);
         },
         0},
        {"an empty copy built",
         [](int h) {
           const int c = isbuildlike(h, (ishandlefile(h)->tablename + "L").c_str());
           if (c < 0) return -1;
           return isclose(c);
         },
         0,
         [](CutTest& t, int h) {
           // The copy is there with every index, or not there at all.
           const std::string copy = ishandlefile(h)->tablename + "L";
           const int c = isopen(copy.c_str(), ISINOUT);
           if (c >= 0) {
             EXPECT_EQ(ishandlefile(c)->nindexes, ishandlefile(h)->nindexes);
             EXPECT_EQ(faults(c), "");
             isclose(c);
           }
           t.dropLeftovers();
         }},
        {"records copied from another table",
         [](int h) {
           const int s = isopen((dirOf(h) + "S").c_str(), ISINPUT);
           if (s < 0) return -1;
           const int rc = iscopyrecs(h, s, nullptr);
           const int32_t err = iserror, io = isioerror;
           isclose(s);
           iserror = err;
           isioerror = io;
           return rc;
         },
         0},
        {"clustered",
         [](int h) {
           return alone(h, [](int x) {
             // In the order of the index added above.
             isamKey k{};
             k.flags = ISKEY_DUPS;
             k.nparts = 1;
             k.parts[0] = {12, 4, ISKIND_CHAR};
             return iscluster(x, &k);
           });
         },
         0, sameRecords},
        {"repaired",
         [](int h) {
           return alone(h, [](int x) {
             const std::string name = ishandlefile(x)->tablename;
             isclose(x);
             isrepairreport report;
             const int rc = isrepair(name.c_str(), &report);
             const int32_t err = iserror, io = isioerror;
             const int n = isopen(name.c_str(), ISINOUT | ISEXCLLOCK);
             if (rc >= 0) return n;  // a failed open keeps its own error
             iserror = err;
             isioerror = io;
             return -1;
           });
         },
         0, sameRecords},
    };
  }

  // Ids 2..254 step 2: the id index's root leaf holds 127 entries and is
  // full; three nodes wait on the node free list.
  int base(const std::string& name) {
    isamKey k = idKey();
    int h = table(k, ISINOUT, name);
    addIndex(h, nameKey(ISKEY_DUPS));
    for (int32_t id = 2; id <= 254; id += 2) {
      char n[9];
      std::snprintf(n, sizeof n, "n%03d", static_cast<int>(id));
      write(h, rec(id, n));
    }
    EXPECT_EQ(inFrame(h, ISC_WRITE, [](isfile* f) {
                islock_hdrexcl(f);
                isentry_refresh(f);
                int32_t taken[3];
                for (int32_t& n : taken) n = isfree_pop(f, ISF_NODES);
                isrw_commitpops(f);
                for (int32_t n : taken) isfree_push(f, ISF_NODES, n);
                isrw_flushfree(f);
                islock_hdrrelease(f);
              }),
              0);
    EXPECT_EQ(faults(h), "");
    // A small table whose records a copy brings in.
    int s = table(k, ISINOUT, "S");
    for (int32_t id = 2001; id <= 2005; ++id) write(s, rec(id, "s"));
    EXPECT_EQ(isclose(s), 0);
    return h;
  }

  // Copies a closed table's files to another name.
  void copyTable(const std::string& from, const std::string& to) const {
    for (const char* ext : {".idx", ".dat"}) {
      std::filesystem::copy_file(path(from + ext), path(to + ext),
                                 std::filesystem::copy_options::overwrite_existing);
    }
  }

  // Every record as each index orders it: its whole bytes, index by index.
  static std::string contents(int h) {
    const ishandle_keys keys = keysOf(h);
    std::string out;
    for (size_t i = 0; i < keys.size(); ++i) {
      Rec r{};
      if (isstart(h, &keys[i], 0, r.data(), ISFIRST) != 0) return "start failed with " + std::to_string(iserror);
      out += "index " + std::to_string(i) + ":";
      while (isread(h, r.data(), ISNEXT) == 0) out.append(r.data(), kRecLen).push_back('|');
      if (iserror != ISEENDFILE) out += " read failed with " + std::to_string(iserror);
      out += "\n";
    }
    return out;
  }
  using ishandle_keys = std::vector<isamKey>;
  static ishandle_keys keysOf(int h) {
    ishandle_keys keys;
    isfile* f = ishandlefile(h);
    for (int i = 0; f && i < f->nindexes; ++i) keys.push_back(*f->cursors[i]->key);
    return keys;
  }
  // The table's journal holds a change not done (by the journal's format in
  // isam/README.md): marked, and either marked done by generation or not
  // while the index header still holds the generation from before.
  bool journalPending(const std::string& name) const {
    const std::vector<uint8_t> j = bytes(path(name + ".jnl"));
    const std::vector<uint8_t> idx = bytes(path(name + ".idx"));
    if (j.size() < 64 || std::memcmp(j.data(), "TJNL", 4) != 0) return false;
    if (!(isbe_get4(j.data() + 32) & 1)) return true;
    return idx.size() >= 45 && isbe_get4(idx.data() + 41) == isbe_get4(j.data() + 36);
  }

  // No damage and nothing lost to the free lists.
  static std::string damageOrLeak(int h) {
    ischeckreport report;
    std::string out = faults(h);
    if (ischeck(h, &report) >= 0 && report.leakednodes != 0)
      out += std::to_string(report.leakednodes) + " nodes neither used nor free\n";
    return out;
  }

  // The cut left neither damage nor a leak, and later changes build on it
  // without damage.
  void soundAfter(int h) {
    EXPECT_EQ(damageOrLeak(h), "");
    for (int32_t id = 1001; id <= 1012; ++id) write(h, rec(id, "later"));
    // A record the cut left out of the first index is not found by its key.
    for (int32_t id = 100; id <= 120; id += 2)
      if (isdelete(h, rec(id).data()) != 0) {
        EXPECT_EQ(iserror, ISENOREC) << id;
      }
    for (int32_t id = 1001; id <= 1012; id += 3) EXPECT_EQ(isrewrite(h, rec(id, "again").data()), 0) << id;
    EXPECT_EQ(damageOrLeak(h), "");
  }

#ifdef TOLMIX_FAULT_SEAM
  // Runs a call in a child process on a handle open gives, ended by the
  // fault seam at its nth write: the child's exit status (9 ended there, 0
  // the call finished first, 3 it failed, 2 no handle), -1 when it did not
  // exit.
  static int runCut(const std::function<int()>& open, const Op& op, long nth) {
    const pid_t pid = fork();
    if (pid == 0) {
      const int h = open();
      if (h < 0) _exit(2);
      issystem_fault(ISO_WRITE, nth, 0);
      _exit(op.run(h) == 0 ? 0 : 3);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }
#endif
};
