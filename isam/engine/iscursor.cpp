// The cursors of an open file, one per index.
#include "isam/engine/iscursor.h"

#include "isam/engine/ispath.h"
#include "isam/file/isfile.h"
#include "isam/file/isframe.h"

#include <cstring>
#include <memory>

iscursor* iscursor_add(isfile* f, isamKey* key, const uint8_t* rootbytes) {
  std::unique_ptr<isamKey> owned(key);
  if (f->nindexes >= ISCURSOR_MAX)
    isentry_raise(f, ISEBADKEY, 0);
  const bool dups = (key->flags & ISKEY_DUPS) != 0;
  if (dups && (f->serialwidth < 1 || f->serialwidth > 4))
    isentry_raise(f, ISEBADFILE, 0);
  auto c = std::make_unique<iscursor>();
  iskey_initcursor(c.get(), owned.release(), f->serialwidth);
  // A node must hold a few entries for a split to leave both halves filled.
  if (f->nodesize - 6 < 3 * c->entrysize || key->root <= 0)
    isentry_raise(f, ISEBADFILE, 0);
  const int saved = f->curindex;
  f->curindex = f->nindexes;
  isfilestore st(f);
  if (rootbytes) {
    // The root as this change has just written it: taken from memory, so
    // that no read follows the change's writes.
    ispath_setroot(st, c.get(), 0);
    isnode* r = c->path;
    r->node = key->root;
    std::memcpy(r->bytes.data(), rootbytes, r->bytes.size());
    r->state = ISNODE_LOADED;
    isnode_parse(st, c.get(), r);
  } else {
    ispath_setroot(st, c.get(), key->root);
  }
  f->cursors[f->nindexes++] = c.release();
  f->curindex = saved;
  return f->cursors[f->nindexes - 1];
}

void iscursor_free(isfile* f, int index) {
  delete f->cursors[index];
  f->cursors[index] = nullptr;
}

void iscursor_drop(isfile* f, int index) {
  if (index == f->nindexes) {
    for (int i = 0; i < f->nindexes; i++)
      iscursor_free(f, i);
    f->nindexes = 0;
    return;
  }
  if (index < 0 || index > f->nindexes)
    return;
  iscursor_free(f, index);
  for (int i = index; i + 1 < f->nindexes; i++)
    f->cursors[i] = f->cursors[i + 1];
  f->nindexes--;
  f->cursors[f->nindexes] = nullptr;
  if ((f->curindex > index || f->curindex == f->nindexes) && f->curindex > 0)
    f->curindex--;
}
