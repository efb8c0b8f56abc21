/*
 * Translates a scene script, one source line at a time, into its binary form of 16-bit words,
 * zero-ended strings and 32-bit floats, low byte first. Run splits a line into tokens and notes a
 * leading label; Statement passes the rest to a directive, an object declaration, a block word or
 * a command, which parses its operands and appends its bytes at once. Jump operands with a target
 * still ahead are written as 0 and filled in later, from the stack of open blocks or, for labels,
 * after the last line. Errors are collected so that one run can report many, and a single one
 * empties the output.
 */
#include "tools/scenec/compiler.h"

#include <cmath>
#include <cstring>
#include <map>
#include <sstream>

#include "scene/codes.h"
#include "tools/scenec/lexer.h"

namespace scenec {

std::string CompileError::Format() const {
  return file + ":" + std::to_string(line) + ": error: " + text;
}

namespace {

using scene::Keywords;

constexpr long kMaxOffset = 32767;   // jump operands are signed 16 bits

// One parsed operand; kind decides which fields count. Int, RawRef (&n), Offset (@n) and Sys keep
// their number in i, and Object keeps its id there. A Var has either a lower-case name in s or,
// with s empty, its number in i. A successful parse never leaves None, so that kind is free to
// mark a structured If or Case.
struct Operand {
  enum Kind { None, Int, Float, Str, Var, RawRef, Sys, Ident, Offset, Object } kind = None;
  long long i = 0;
  double f = 0.0;
  std::string s;          // string, identifier or variable name
  int type = -1;          // Object: its type
  std::string text;       // as written in the source, for error messages
};

// One open structured block. It remembers where jump operands were left as 0, so that a later word
// of the same block can fill them in.
struct Block {
  // The order matters: Mismatch and CloseBlocks index their name arrays with this value.
  enum Kind { If, Switch, Loop, SyncLoop } kind;
  Block(Kind k, int l) : kind(k), line(l) {}
  int line;
  size_t patch = 0;                 // If: target of the If; Switch: failing Case
  // True while the operand at patch still waits for its target. Default clears it once the last
  // failing Case has been aimed at the Default body.
  bool hasPatch = false;
  std::vector<size_t> endPatches;   // GoTo of Else; EndCase targets
  int32_t loopStart = 0;
  bool inCase = false;
  bool sawElse = false;
  bool sawDefault = false;
};

// A jump operand that names a label. The source line is kept because an unknown label is reported
// only after the last line has been read.
struct LabelRef {
  size_t pos;
  std::string name;
  int line;
};

// Holds the state of a single compilation. toks_ and pos_ describe the current source line only,
// while labels, variables, objects and open blocks last for the whole script.
class Compiler {
 public:
  Compiler(const std::string& file, const CompileOptions& opt) : file_(file), opt_(opt) {}

  CompileResult Run(const std::string& source);

 private:
  void Error(const std::string& text) { result_.errors.push_back({file_, line_, text}); }

  // Emitting.
  int32_t Here() const { return int32_t(result_.bytes.size()); }
  // Appends the low 16 bits of v, low byte first: 300 gives 2C 01 and -2 gives FE FF. There is no
  // range check here.
  void I16(long long v) {
    uint16_t u = uint16_t(int16_t(v));
    result_.bytes.push_back(uint8_t(u & 0xFF));
    result_.bytes.push_back(uint8_t(u >> 8));
  }
  // Writes the bit pattern of the float by shifts, so the byte order does not depend on the host:
  // 1.0 gives 00 00 80 3F. The value must have passed RealValue, since converting a double beyond
  // the float range is undefined.
  void F32(double d) {
    float f = float(d);
    uint32_t u;
    std::memcpy(&u, &f, 4);
    for (int k = 0; k < 4; ++k) result_.bytes.push_back(uint8_t(u >> (8 * k)));
  }
  void Str(const std::string& s) {
    result_.bytes.insert(result_.bytes.end(), s.begin(), s.end());
    result_.bytes.push_back(0);
  }
  void Patch(size_t pos, long long v, int line);
  // A GoTo to the instruction that follows it: it clears the matched case.
  void GoToNext() {
    I16(scene::kGoTo);
    size_t at = result_.bytes.size();
    I16(0);
    Patch(at, Here(), line_);
  }

  // Parsing.
  const Token* Peek(size_t k = 0) const { return pos_ + k < toks_.size() ? &toks_[pos_ + k] : nullptr; }
  // Tests the token k places ahead. Looking past the end of the line gives false, so callers need
  // no length check of their own.
  bool IsPunct(const char* p, size_t k = 0) const {
    const Token* t = Peek(k);
    return t && t->kind == Token::Punct && t->text == p;
  }
  bool AtEnd() const { return pos_ >= toks_.size(); }
  bool ParseOperand(Operand& op);
  bool ParseOperandTokens(Operand& op);
  bool ParseOperands(std::vector<Operand>& ops, bool* hasResult, Operand* result);
  // what: the operand as error messages name it ("operand 2 of MoveTo").
  bool IntValue(const Operand& op, const std::string& what, long long& v);
  bool RealValue(const Operand& op, const std::string& what, double& v);

  void Statement();
  void Directive();
  void ObjectDecl();
  void Default();
  // A block word: the structured forms keep their blocks; any other form
  // is written as it stands (FlatWord).
  void BlockWord(int opcode, std::vector<Operand>& ops);
  void FlatWord(int opcode, const std::vector<Operand>& ops);
  void OpenIf();
  void ElseOrEndIf(int opcode);
  void OpenSwitch();
  void StructuredCase();
  void StructuredEndCase();
  void CloseSwitch();
  void OpenLoop(int opcode, const Operand& count);
  void CloseLoop(int opcode);
  bool Innermost(int kind) const { return !blocks_.empty() && blocks_.back().kind == kind; }
  bool AnyOpen(int kind) const;
  void Mismatch(const char* word);
  void Command(const std::string& name, bool hasObject, int type, long long id);
  bool Jump(const Operand& op);                // emits a jump operand
  bool TestValue(const Operand& op);           // emits If/Case slot 0
  int VarIndex(const Operand& op);
  bool TaggedParam(char letter, const Operand& op, int code, size_t index);
  void CloseBlocks();

  std::string file_;
  CompileOptions opt_;
  CompileResult result_;
  int line_ = 0;
  std::vector<Token> toks_;
  size_t pos_ = 0;
  // Set from the options at the start and switched by .lines for the commands that follow it.
  bool lineNumbers_ = false;
  // Lower-case label name to the byte offset of the next output at the point where it was defined.
  std::map<std::string, int32_t> labels_;
  std::vector<LabelRef> refs_;
  // Lower-case variable name to its number, given out in order of first use.
  std::map<std::string, int> vars_;
  struct ObjectName { int type; long long id; };
  std::map<std::string, ObjectName> objects_;
  // Open blocks, innermost last. A flat word, written with its jump operands, never enters here.
  std::vector<Block> blocks_;
  // The test of a structured If or Case being compiled.
  Operand ifValue_;
  // Statement fills ifValue_, ifText_ and ifThen_ just before it calls BlockWord; OpenIf and
  // StructuredCase read them from here because the operand list then holds only a marker.
  std::string ifText_;
  bool ifThen_ = false;
  // Source lines count from 1, so 0 can stand for no waiting Switch.
  int pendingSwitch_ = 0;   // line of a Switch whose first Case is still to come
};

// Fills in a jump operand whose two bytes were already reserved at pos. Targets are absolute
// offsets from the start of the output. The line is passed in because the error belongs to the
// jump or block, which may be far above the current line.
void Compiler::Patch(size_t pos, long long v, int line) {
  if (v < 0 || v > kMaxOffset) {
    result_.errors.push_back({file_, line, "jump target offset " + std::to_string(v) +
                                               " is beyond the 16-bit offset range"});
    return;
  }
  result_.bytes[pos] = uint8_t(v & 0xFF);
  result_.bytes[pos + 1] = uint8_t((v >> 8) & 0xFF);
}

// The token as written: strings quoted again.
std::string Spelling(const Token& t) {
  // A quote inside the text is doubled: a"b is shown as "a""b".
  if (t.kind != Token::String) return t.text;
  std::string out = "\"";
  for (char c : t.text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// Wraps ParseOperandTokens to record the source spelling. The tokens are joined without blanks, so
// Bmp [ 3 ] appears in messages as Bmp[3].
bool Compiler::ParseOperand(Operand& op) {
  const size_t from = pos_;
  if (!ParseOperandTokens(op)) return false;
  op.text.clear();
  for (size_t k = from; k < pos_ && k < toks_.size(); ++k) op.text += Spelling(toks_[k]);
  return true;
}

// Recognises one operand by its first token and moves pos_ behind it. After a failure pos_ may
// stand in the middle of the operand, which is harmless because the callers give up the rest of
// the line.
bool Compiler::ParseOperandTokens(Operand& op) {
  const Token* t = Peek();
  if (!t) { Error("operand missing"); return false; }
  op = Operand();
  if (t->kind == Token::Int) { op.kind = Operand::Int; op.i = t->ival; ++pos_; return true; }
  if (t->kind == Token::Float) { op.kind = Operand::Float; op.f = t->fval; ++pos_; return true; }
  if (t->kind == Token::String) { op.kind = Operand::Str; op.s = t->text; ++pos_; return true; }
  if (t->kind == Token::Ident) {
    op.s = t->text;
    ++pos_;
    if (IsPunct("[")) {
      int type = -1;
      for (int k = 0; k < scene::kTypeCount; ++k)
        if (Lower(op.s) == Lower(scene::TypeName(k))) type = k;
      const Token* n = Peek(1);
      if (type < 0 || !n || n->kind != Token::Int || !IsPunct("]", 2)) {
        Error("object address expected as Type[id], Type one of Background, Panel, Bmp, Avi, Var");
        return false;
      }
      // pos_ already stands on the bracket, so the three tokens to skip are the bracket, the id
      // and the closing bracket.
      op.kind = Operand::Object;
      op.type = type;
      op.i = n->ival;
      pos_ += 3;
      return true;
    }
    op.kind = Operand::Ident;
    return true;
  }
  const std::string p = t->text;
  ++pos_;
  const Token* n = Peek();
  if (p == "$" && n && (n->kind == Token::Ident || n->kind == Token::Int)) {
    op.kind = Operand::Var;
    if (n->kind == Token::Int) {
      op.i = n->ival;
      if (op.i < 0) { Error("variable number must not be negative"); return false; }
    } else {
      op.s = Lower(n->text);
    }
    ++pos_;
    return true;
  }
  if ((p == "&" || p == "@") && n && n->kind == Token::Int) {
    op.kind = p == "&" ? Operand::RawRef : Operand::Offset;
    op.i = n->ival;
    ++pos_;
    return true;
  }
  // A system variable takes three tokens, %NAME%, and is kept as its index in the name table. Only
  // TestValue accepts one, so it can be tested by If and Case but not passed to a command.
  if (p == "%" && n && n->kind == Token::Ident && IsPunct("%", 1)) {
    for (int k = 0; k < scene::kSysVarCount; ++k)
      if (Lower(n->text) == Lower(scene::SysVarName(k))) {
        op.kind = Operand::Sys;
        op.i = k;
      }
    // op was reset on entry, so a kind other than Sys here means that the search found no name.
    if (op.kind != Operand::Sys) { Error("unknown system variable %" + n->text + "%"); return false; }
    pos_ += 2;
    return true;
  }
  Error("unexpected '" + p + "'");
  return false;
}

// Reads a comma-separated list, which may be empty, and then an optional "-> variable". A caller
// that passes hasResult must also pass result; block words pass null for both, which turns an
// arrow into an error.
bool Compiler::ParseOperands(std::vector<Operand>& ops, bool* hasResult, Operand* result) {
  if (hasResult) *hasResult = false;
  while (!AtEnd() && !IsPunct("->")) {
    Operand op;
    if (!ParseOperand(op)) return false;
    ops.push_back(op);
    if (AtEnd() || IsPunct("->")) break;
    if (!IsPunct(",")) { Error("',' expected between operands"); return false; }
    ++pos_;
  }
  if (IsPunct("->")) {
    if (!hasResult) { Error("a block word has no result"); return false; }
    ++pos_;
    if (!ParseOperand(*result)) return false;
    if (result->kind != Operand::Var && result->kind != Operand::RawRef) {
      Error("result must be a variable ($name, $n or &n)");
      return false;
    }
    *hasResult = true;
    if (!AtEnd()) { Error("nothing may follow the result variable"); return false; }
  }
  return true;
}

// Accepts a literal integer from -32768 to 32767 and leaves v untouched on failure. A real is
// refused even when it is whole, so 2.0 does not pass for 2.
bool Compiler::IntValue(const Operand& op, const std::string& what, long long& v) {
  if (op.kind != Operand::Int) {
    Error(what + " expects an integer, not " + (op.text.empty() ? "this" : op.text));
    return false;
  }
  if (op.i < -32768 || op.i > 32767) {
    Error("integer " + std::to_string(op.i) + " does not fit in 16 bits");
    return false;
  }
  v = op.i;
  return true;
}

// The largest magnitude below the midpoint between the largest float and
// the next power of two: anything from that midpoint up rounds to infinity.
constexpr double kFloatRoundsToInfinity = 0x1.ffffffp127;

// Accepts an integer as well as a real, so 3 is taken as 3.0.
bool Compiler::RealValue(const Operand& op, const std::string& what, double& v) {
  if (op.kind != Operand::Int && op.kind != Operand::Float) {
    Error(what + " expects a real, not " + (op.text.empty() ? "this" : op.text));
    return false;
  }
  v = op.kind == Operand::Int ? double(op.i) : op.f;
  // Written as a negated "less than" so that a NaN, for which every comparison is false, is
  // refused too. The bound itself is also refused.
  if (!(std::fabs(v) < kFloatRoundsToInfinity)) {
    Error("real " + op.text + " does not fit in a 32-bit float");
    return false;
  }
  return true;
}

// Gives the variable's number, or -1 after reporting an error. A written number is used as it
// stands; a new name gets the count of names so far, so the first name is 0 and the second 1.
// Numbers used as $n are not set aside, so $0 and the first name mean the same variable.
int Compiler::VarIndex(const Operand& op) {
  if (op.s.empty()) {
    if (op.i > 32767) { Error("variable number too large"); return -1; }
    return int(op.i);
  }
  auto it = vars_.find(op.s);
  if (it != vars_.end()) return it->second;
  int k = int(vars_.size());
  vars_[op.s] = k;
  return k;
}

// A label is written as 0 and queued for Run to fill in, which lets a jump name a label further
// down. A number, with or without @, is written as given and may be negative.
bool Compiler::Jump(const Operand& op) {
  if (op.kind == Operand::Ident) {
    // The position must be taken before I16 moves the end of the output past the operand.
    refs_.push_back({result_.bytes.size(), Lower(op.s), line_});
    I16(0);
    return true;
  }
  if (op.kind == Operand::Offset || op.kind == Operand::Int) {
    if (op.i < -32768 || op.i > 32767) {
      Error("jump target offset " + std::to_string(op.i) + " is beyond the 16-bit offset range");
      return false;
    }
    I16(op.i);
    return true;
  }
  Error("jump target expected (a label or @offset)");
  return false;
}

// Packs the tested value into one word. Variables and system variables are told apart by a base
// added to their number; a plain number is written unchanged.
bool Compiler::TestValue(const Operand& op) {
  switch (op.kind) {
    case Operand::Var: {
      int k = VarIndex(op);
      if (k < 0) return false;
      // The base leaves less room than a full 16-bit number, so a variable that is valid elsewhere
      // can still be too large to test.
      if (scene::kVarOperand + k > 32767) { Error("variable number too large"); return false; }
      I16(scene::kVarOperand + k);
      return true;
    }
    case Operand::Sys: I16(scene::kSysVarOperand + op.i); return true;
    case Operand::Int: {
      long long v;
      if (!IntValue(op, "the tested value", v)) return false;
      I16(v);
      return true;
    }
    default:
      Error("tested value expected: $variable, %SYSVAR% or a number");
      return false;
  }
}

// A tagged command parameter by the rules of its letter. Number letters read
// variable v as element v, text and real letters as element v - 1.
bool Compiler::TaggedParam(char letter, const Operand& op, int code, size_t index) {
  const std::string what =
      "operand " + std::to_string(index + 1) + " of " + scene::CommandName(code);
  // &n is written as n for every letter, without the shift that $n gets below. The copy is
  // relabelled as an integer only to borrow the range check of IntValue.
  if (op.kind == Operand::RawRef) {
    long long v;
    Operand tmp = op;
    tmp.kind = Operand::Int;
    if (!IntValue(tmp, "a variable reference", v)) return false;
    I16(scene::kTagVar);
    I16(v);
    return true;
  }
  if (op.kind == Operand::Var) {
    int k = VarIndex(op);
    if (k < 0) return false;
    // The shift lets one variable keep one element whatever reads it: $5 is written as 5 for a
    // number letter and as 6 for S or R, and both reach element 5.
    if (letter == 'S' || letter == 'R') {
      if (k == 32767) { Error("variable number too large for a text or real"); return false; }
      ++k;
    } else if (k == 0) {
      Error("variable element 0 cannot be read as a number (numbers are read from element 1 up)");
      return false;
    }
    I16(scene::kTagVar);
    I16(k);
    return true;
  }
  switch (letter) {
    case 'S':
      if (op.kind != Operand::Str) { Error("string operand expected"); return false; }
      if (op.s.size() > size_t(scene::kMaxString)) {
        Error("string longer than " + std::to_string(scene::kMaxString) + " characters");
        return false;
      }
      I16(scene::kTagString);
      Str(op.s);
      return true;
    case 'R': {
      if (op.kind != Operand::Int && op.kind != Operand::Float) {
        Error("real operand expected: " + what + ", not " + op.text);
        return false;
      }
      double v;
      if (!RealValue(op, what, v)) return false;
      I16(scene::kTagReal);
      F32(v);
      return true;
    }
    case 'M':
      if (op.kind == Operand::Ident) {
        // A keyword stands for its position in the command's list, so the third keyword is written
        // as 2. Case is ignored, and a plain number is accepted as well, through the integer path
        // at the end.
        const auto& kw = Keywords(code);
        for (size_t k = 0; k < kw.size(); ++k)
          if (Lower(kw[k]) == Lower(op.s)) {
            I16(scene::kTagInt);
            I16(long(k));
            return true;
          }
        std::string list;
        for (const std::string& k : kw) list += (list.empty() ? "" : ", ") + k;
        Error("unknown keyword " + op.s + " for " + scene::CommandName(code) +
              (kw.empty() ? ": it takes a number only" : ": it takes " + list));
        return false;
      }
      break;
    case 'O':
      if (op.kind == Operand::Object) { I16(scene::kTagInt); I16(op.i); return true; }
      if (op.kind == Operand::Ident) {
        auto it = objects_.find(Lower(op.s));
        if (it == objects_.end()) { Error("unknown object " + op.s); return false; }
        // Only the id of a declared object is written; its type plays no part in the operand.
        I16(scene::kTagInt);
        I16(it->second.id);
        return true;
      }
      break;
    default:
      break;
  }
  // Reached by letters without a form of their own, and by M and O when the operand was neither a
  // keyword nor an object.
  long long v;
  if (!IntValue(op, what, v)) return false;
  I16(scene::kTagInt);
  I16(v);
  return true;
}

// Handles the dot words. .lines changes a setting and writes nothing; the others parse the whole
// operand list first and then write raw values one by one, stopping at the first that does not
// fit.
void Compiler::Directive() {
  ++pos_;   // '.'
  const Token* t = Peek();
  if (!t || t->kind != Token::Ident) { Error("directive name expected after '.'"); return; }
  std::string name = Lower(t->text);
  ++pos_;
  if (name == "lines") {
    const Token* v = Peek();
    if (!v || v->kind != Token::Ident || (Lower(v->text) != "on" && Lower(v->text) != "off")) {
      Error(".lines takes on or off");
      return;
    }
    lineNumbers_ = Lower(v->text) == "on";
    return;
  }
  // Directive operands may be separated by blanks or commas.
  std::vector<Operand> ops;
  while (!AtEnd()) {
    Operand op;
    if (!ParseOperand(op)) return;
    ops.push_back(op);
    if (IsPunct(",")) ++pos_;
  }
  for (const Operand& op : ops) {
    if (name == "bytes") {
      if (op.kind != Operand::Int || op.i < 0 || op.i > 255) { Error(".bytes takes bytes 0 to 255"); return; }
      result_.bytes.push_back(uint8_t(op.i));
    } else if (name == "i16") {
      long long v;
      if (!IntValue(op, ".i16", v)) return;
      I16(v);
    } else if (name == "f32") {
      if (op.kind != Operand::Int && op.kind != Operand::Float) { Error(".f32 takes numbers"); return; }
      double v;
      if (!RealValue(op, ".f32", v)) return;
      F32(v);
    } else if (name == "str" || name == "chars") {
      if (op.kind != Operand::Str) { Error("." + name + " takes strings"); return; }
      result_.bytes.insert(result_.bytes.end(), op.s.begin(), op.s.end());
      // .str ends each of its strings with a zero byte; .chars writes the bare characters.
      if (name == "str") result_.bytes.push_back(0);
    } else {
      Error("unknown directive ." + name);
      return;
    }
  }
}

// Records a name for an object address and writes no bytes. Because the script is compiled in one
// pass, the declaration has to stand above the first use of the name.
void Compiler::ObjectDecl() {
  ++pos_;
  const Token* n = Peek();
  if (!n || n->kind != Token::Ident || !IsPunct("=", 1)) {
    Error("object declaration expected as: object Name = Type[id]");
    return;
  }
  std::string name = Lower(n->text);
  pos_ += 2;
  Operand op;
  if (!ParseOperand(op)) return;
  if (op.kind != Operand::Object || !AtEnd()) {
    Error("object declaration expected as: object Name = Type[id]");
    return;
  }
  // Checked at the declaration, so later uses of the name can write the id without another range
  // check.
  if (op.i < -32768 || op.i > 32767) { Error("object id does not fit in 16 bits"); return; }
  if (objects_.count(name)) { Error("object " + n->text + " declared twice"); return; }
  objects_[name] = {op.type, op.i};
}

// Looks through the whole stack, unlike Innermost. Together they separate a closing word with no
// matching block at all from one whose block is hidden under another that is still open.
bool Compiler::AnyOpen(int kind) const {
  for (const Block& b : blocks_)
    if (b.kind == kind) return true;
  return false;
}

// Needs at least one open block, since it names the innermost one.
void Compiler::Mismatch(const char* word) {
  static const char* names[] = {"If", "Switch", "Loop", "SyncLoop"};
  Error(std::string(word) + " does not close the " + names[blocks_.back().kind] +
        " opened at line " + std::to_string(blocks_.back().line));
}

// Picks the form by the operands written. "Loop 5" leaves out the jump and opens a block; "Loop 5,
// @120" carries its own jump and goes to FlatWord.
void Compiler::BlockWord(int opcode, std::vector<Operand>& ops) {
  using namespace scene;
  // Structured forms: written without their jump operands.
  const bool structured =
      ((opcode == kIf || opcode == kCase) && ops.size() == 1 && ops[0].kind == Operand::None) ||
      ((opcode == kLoop || opcode == kSyncLoop) && ops.size() == 1) ||
      ((opcode == kEndCase || opcode == kEndLoop || opcode == kEndSyncLoop) && ops.empty());
  switch (opcode) {
    case kIf:
      if (structured) return OpenIf();
      break;
    case kElse:
    case kEndIf:
      if (ops.empty()) return ElseOrEndIf(opcode);
      break;
    case kSwitch:
      if (ops.empty()) return OpenSwitch();
      break;
    case kCase:
      if (structured) return StructuredCase();
      pendingSwitch_ = 0;   // a Switch followed by a Case with its jumps is a plain word
      break;
    case kEndCase:
      if (structured) return StructuredEndCase();
      break;
    case kEndSwitch:
      // Tested before CloseSwitch because a Switch without a Case has opened no block. Closing one
      // here would end an outer Switch instead.
      if (pendingSwitch_) {
        pendingSwitch_ = 0;   // a Switch with no Case at all
        break;
      }
      if (ops.empty()) return CloseSwitch();
      break;
    case kLoop:
    case kSyncLoop:
      if (structured) return OpenLoop(opcode, ops[0]);
      break;
    case kEndLoop:
    case kEndSyncLoop:
      if (structured) return CloseLoop(opcode);
      break;
    default:
      break;
  }
  FlatWord(opcode, ops);
}

// Writes the word with exactly the operands given and touches no block, so the jump targets are
// those of the source. The operand count must match the format's table.
void Compiler::FlatWord(int opcode, const std::vector<Operand>& ops) {
  using namespace scene;
  const OpcodeInfo& info = *Info(opcode);
  if (ops.size() != size_t(info.count)) {
    Error(std::string(info.name) + " takes " + std::to_string(info.count) + " operand(s)");
    return;
  }
  I16(opcode);
  for (size_t k = 0; k < ops.size(); ++k) {
    const Operand& op = ops[k];
    // Finds the jump among the operands: the third of If and Case, after the tested value and the
    // text; the second of Loop and SyncLoop, after the count; and the sole operand of the closing
    // words and GoTo.
    const bool isJump = (opcode == kIf || opcode == kCase) ? k == 2
                        : (opcode == kLoop || opcode == kSyncLoop) ? k == 1
                        : (opcode == kEndCase || opcode == kEndLoop ||
                           opcode == kEndSyncLoop || opcode == kGoTo);
    if (info.letters[k] == 'S') {
      if (op.kind != Operand::Str) { Error("string operand expected"); return; }
      if (op.s.size() > size_t(kMaxString)) { Error("string too long"); return; }
      Str(op.s);
    } else if (isJump) {
      if (!Jump(op)) return;
    } else if ((opcode == kIf || opcode == kCase) && k == 0) {
      if (!TestValue(op)) return;
    } else {
      long long v;
      if (!IntValue(op, "operand " + std::to_string(k + 1) + " of " + info.name, v)) return;
      I16(v);
    }
  }
}

// Writes the word, the tested value, the text and a jump of 0, to be filled in by Else or EndIf.
// With the If at offset 0 and the text "a", the value is at 2, the text at 4 and the jump at 6.
void Compiler::OpenIf() {
  Block b{Block::If, line_};
  I16(scene::kIf);
  if (!TestValue(ifValue_)) return;
  Str(ifText_);
  b.patch = result_.bytes.size();
  b.hasPatch = true;
  I16(0);
  blocks_.push_back(b);
  // Then is a word of its own behind the jump operand, written only if the source has it.
  if (ifThen_) I16(scene::kThen);
}

// Else ends the true branch with a GoTo over the false one. If that GoTo starts at 20, its operand
// is at 22 and the Else word at 24, so the If jumps to 24 when its test fails. An EndIf at 40 then
// sets the GoTo operand to 40.
void Compiler::ElseOrEndIf(int opcode) {
  const char* word = scene::BlockName(opcode);
  if (!AnyOpen(Block::If)) {
    // A bare Else or EndIf is written with .i16.
    Error(std::string(word) + " outside an If");
    return;
  }
  if (!Innermost(Block::If)) { Mismatch(word); return; }
  Block& b = blocks_.back();
  if (opcode == scene::kElse) {
    if (b.sawElse) { Error("second Else in one If"); return; }
    b.sawElse = true;
    I16(scene::kGoTo);
    b.endPatches.push_back(result_.bytes.size());
    I16(0);
    // Comes after the GoTo, so that a failed test lands on the Else word and not on the jump that
    // would skip the false branch.
    Patch(b.patch, Here(), b.line);
    I16(scene::kElse);
    return;
  }
  // After an Else the If already has its target; patching again would send a failed test past the
  // false branch.
  if (!b.sawElse) Patch(b.patch, Here(), b.line);
  for (size_t p : b.endPatches) Patch(p, Here(), b.line);
  blocks_.pop_back();
  I16(scene::kEndIf);
}

void Compiler::OpenSwitch() {
  // The block opens with its first structured Case, so that a Switch
  // whose cases are written with their jumps stays a plain word.
  pendingSwitch_ = line_;
  I16(scene::kSwitch);
}

// Writes a Case whose jump, taken when the test fails, stays 0 until the next Case, the Default or
// the EndSwitch is reached.
void Compiler::StructuredCase() {
  // The first Case after a Switch opens that Switch, also in the Default
  // body of another one; a later Case continues the innermost Switch.
  if (!pendingSwitch_) {
    if (!Innermost(Block::Switch)) { Error("Case outside a Switch"); return; }
    if (blocks_.back().inCase) { Error("Case before the EndCase of the previous Case"); return; }
    if (blocks_.back().sawDefault) {
      Error("Case after the Default of its Switch: Default comes last");
      return;
    }
  } else {
    // In the body of a Case that matched, the matched-case flag is still
    // set and would skip every test of this Switch: a GoTo to the next
    // instruction clears it first.
    bool nested = false;
    // Runs before the new block is pushed, so it sees only the Switches around this one, at any
    // depth.
    for (const Block& outer : blocks_)
      if (outer.kind == Block::Switch && outer.inCase) nested = true;
    blocks_.push_back(Block{Block::Switch, pendingSwitch_});
    if (nested) GoToNext();
  }
  pendingSwitch_ = 0;
  Block& b = blocks_.back();
  // Aims the previous Case at this one. If the EndCase before it starts at 20, its operand is at
  // 22 and this Case at 24, so the previous jump becomes 24. The first Case has nothing to fill
  // in.
  if (b.hasPatch) Patch(b.patch, Here(), b.line);
  I16(scene::kCase);
  if (!TestValue(ifValue_)) return;
  Str(ifText_);
  b.patch = result_.bytes.size();
  b.hasPatch = true;
  b.inCase = true;
  I16(0);
}

// Writes the jump that leaves the Switch after a matched body. Its target is unknown until
// EndSwitch, so each position is queued in endPatches.
void Compiler::StructuredEndCase() {
  if (!Innermost(Block::Switch) || !blocks_.back().inCase) { Error("EndCase without Case"); return; }
  Block& b = blocks_.back();
  b.inCase = false;
  I16(scene::kEndCase);
  b.endPatches.push_back(result_.bytes.size());
  I16(0);
}

// Default has no word in the output. It only marks the place where the last failing Case
// continues.
void Compiler::Default() {
  if (blocks_.empty() || blocks_.back().kind != Block::Switch || blocks_.back().inCase) {
    Error("Default belongs in a Switch, after an EndCase");
    return;
  }
  Block& b = blocks_.back();
  if (b.sawDefault) { Error("second Default in one Switch"); return; }
  b.sawDefault = true;
  if (b.hasPatch) Patch(b.patch, Here(), b.line);
  // Keeps CloseSwitch from moving that jump on to the end, which would skip the Default body.
  b.hasPatch = false;
}

// Without a Default, the last failing Case is sent to the closing GoTo, the same place as every
// EndCase.
void Compiler::CloseSwitch() {
  if (!AnyOpen(Block::Switch)) {
    // A bare EndSwitch is written with .i16.
    Error("EndSwitch outside a Switch");
    return;
  }
  if (!Innermost(Block::Switch)) { Mismatch("EndSwitch"); return; }
  Block& b = blocks_.back();
  if (b.inCase) { Error("EndSwitch before the EndCase of its last Case"); return; }
  // The cases end on a GoTo to the EndSwitch: it clears the matched-case
  // flag that EndCase leaves set, so that a later Switch tests again.
  if (b.hasPatch) Patch(b.patch, Here(), b.line);
  // Must come before GoToNext, so that the jumps land on the GoTo and run it. Aimed at the
  // EndSwitch word, they would pass it by.
  for (size_t p : b.endPatches) Patch(p, Here(), b.line);
  GoToNext();
  I16(scene::kEndSwitch);
  blocks_.pop_back();
}

// Writes the word, the pass count and an exit jump of 0 that CloseLoop fills in.
void Compiler::OpenLoop(int opcode, const Operand& count) {
  Block b{opcode == scene::kLoop ? Block::Loop : Block::SyncLoop, line_};
  long long n;
  if (!IntValue(count, "the pass count", n)) return;
  // Taken before the loop word is written, because the closing word jumps back to that word and
  // not to the first instruction of the body.
  b.loopStart = Here();
  I16(opcode);
  I16(n);
  b.patch = result_.bytes.size();
  I16(0);
  blocks_.push_back(b);
}

// Links both ends of the loop. With a Loop at 10, its exit operand is at 14 and the body starts at
// 16; an EndLoop at 40 gets the operand 10, and the exit becomes 44, just behind the EndLoop.
void Compiler::CloseLoop(int opcode) {
  const Block::Kind kind = opcode == scene::kEndLoop ? Block::Loop : Block::SyncLoop;
  const char* word = scene::BlockName(opcode);
  if (blocks_.empty()) { Error(std::string(word) + " without its loop"); return; }
  if (!Innermost(kind)) { Mismatch(word); return; }
  // A copy, since the block is popped before its fields are used.
  Block b = blocks_.back();
  blocks_.pop_back();
  I16(opcode);
  size_t back = result_.bytes.size();
  I16(0);
  Patch(back, b.loopStart, line_);
  Patch(b.patch, Here(), b.line);
}

// Writes one command: its code, the result variable or -1, the tagged operands and, for an object
// command, the id and type. The name is matched without regard to case and the operand count picks
// among commands that share it.
void Compiler::Command(const std::string& name, bool hasObject, int type, long long id) {
  using namespace scene;
  std::vector<Operand> ops;
  bool hasResult = false;
  Operand result;
  if (!ParseOperands(ops, &hasResult, &result)) return;
  int code = -1;
  bool named = false;
  std::string counts;
  // A multimap, because several codes may share a name. It is built once and used by all
  // compilations.
  static const std::multimap<std::string, int> byName = [] {
    std::multimap<std::string, int> m;
    for (int c = 0; c < kCommandCount; ++c) m.emplace(Lower(CommandName(c)), c);
    return m;
  }();
  auto range = byName.equal_range(Lower(name));
  for (auto it = range.first; it != range.second; ++it) {
    const int c = it->second;
    named = true;
    size_t n = size_t(Info(c)->count);
    counts += (counts.empty() ? "" : " or ") + std::to_string(n);
    // If a name exists with 2 and with 3 operands, three operands pick the second; four leave code
    // at -1, and the message says "2 or 3".
    if (n == ops.size()) code = c;
  }
  if (!named) { Error("unknown command " + name); return; }
  if (code < 0) { Error(name + " takes " + counts + " operand(s), not " + std::to_string(ops.size())); return; }
  const bool global = IsGlobalCommand(code);
  if (global && hasObject) { Error(name + " is a global command and acts on no object"); return; }
  if (!global && !hasObject) { Error(name + " acts on an object: write Type[id]." + name); return; }
  if (hasResult && !GivesResult(code)) {
    // A result index on such a command is written with the raw directives.
    Error(name + " gives no result: nothing to store in " + result.text);
    return;
  }
  if (lineNumbers_) { I16(kNumline); I16(line_); }
  size_t start = result_.bytes.size();
  // Taken before the result is written, because VarIndex can report an error there and return -1,
  // which would otherwise pass for a command without a result.
  size_t errorsBefore = result_.errors.size();
  I16(code);
  if (hasResult) {
    long long r = result.kind == Operand::RawRef ? result.i : VarIndex(result);
    if (r < -32768 || r > 32767) { Error("result variable out of range"); return; }
    I16(r);
  } else {
    I16(-1);
  }
  const OpcodeInfo& info = *Info(code);
  for (size_t k = 0; k < size_t(info.count); ++k)
    if (!TaggedParam(info.letters[k], ops[k], code, k)) break;
  if (result_.errors.size() != errorsBefore) {
    // Drops the half-written command; compilation goes on with the next line to find further
    // errors.
    result_.bytes.resize(start);
    return;
  }
  // These two words carry no tag. A global command ends with its last operand.
  if (!global) {
    if (id < -32768 || id > 32767) { Error("object id does not fit in 16 bits"); return; }
    I16(id);
    I16(type);
  }
}

// Decides what a line is from its first tokens. The line must not be empty, since the first token
// is read without a check; Run sees to that.
void Compiler::Statement() {
  using namespace scene;
  const Token* t = Peek();
  if (t->kind == Token::Punct && t->text == ".") { Directive(); return; }
  if (t->kind != Token::Ident) { Error("statement expected"); return; }
  // The second token has to be a name, so an object that is itself called "object" can still be
  // addressed as object.Command.
  if (Lower(t->text) == "object" && Peek(1) && Peek(1)->kind == Token::Ident) { ObjectDecl(); return; }

  // Object address: Type[id].Command, Name.Command, Background.Command.
  std::string head = t->text;
  if (IsPunct("[", 1) || IsPunct(".", 1)) {
    int type = -1;
    long long id = 0;
    if (IsPunct("[", 1)) {
      Operand obj;
      if (!ParseOperand(obj)) return;
      type = obj.type;
      id = obj.i;
    } else {
      ++pos_;
      // Declared names are looked up first, so a declaration may take over the names background
      // and panel.
      auto it = objects_.find(Lower(head));
      if (it != objects_.end()) {
        type = it->second.type;
        id = it->second.id;
      } else if (Lower(head) == "background") {
        type = kTypeBackground;
        id = kBackgroundId;
      } else if (Lower(head) == "panel") {
        type = kTypePanel;
        id = kPanelId;
      } else {
        Error("unknown object " + head);
        return;
      }
    }
    if (!IsPunct(".") || !Peek(1) || Peek(1)->kind != Token::Ident) {
      Error("'.' and a command expected after the object");
      return;
    }
    std::string cmd = Peek(1)->text;
    pos_ += 2;
    Command(cmd, true, type, id);
    return;
  }
  ++pos_;
  // Handled apart from the block words because Default has no code to look up.
  if (Lower(head) == "default") {
    if (!AtEnd()) { Error("Default takes no operand"); return; }
    Default();
    return;
  }
  static const std::map<std::string, int> blocks = [] {
    std::map<std::string, int> m;
    for (int c = kBlockBase; c < kBlockBase + kBlockCount; ++c) m[Lower(BlockName(c))] = c;
    return m;
  }();
  auto found = blocks.find(Lower(head));
  const int block = found == blocks.end() ? -1 : found->second;
  if (block < 0) { Command(head, false, 0, 0); return; }

  std::vector<Operand> ops;
  if ((block == kIf || block == kCase) && !AtEnd()) {
    // Structured test "value = "text" [Then]" or the flat form with commas.
    Operand v;
    if (!ParseOperand(v)) return;
    if (IsPunct("=")) {
      ++pos_;
      const Token* s = Peek();
      if (!s || s->kind != Token::String) { Error("string expected after '='"); return; }
      ifValue_ = v;
      ifText_ = s->text;
      ++pos_;
      ifThen_ = false;
      if (block == kIf && Peek() && Peek()->kind == Token::Ident && Lower(Peek()->text) == "then") {
        ifThen_ = true;
        ++pos_;
      }
      if (!AtEnd()) { Error("nothing may follow the test"); return; }
      if (ifText_.size() > size_t(kMaxString)) { Error("string too long"); return; }
      // Stands in for the operands kept in ifValue_ and ifText_; its kind None tells BlockWord
      // that the jump was left out.
      ops.push_back(Operand());   // marks the structured form
      BlockWord(block, ops);
      return;
    }
    // The flat form: the tested value has been read already, and ParseOperands adds the text and
    // the jump behind it.
    ops.push_back(v);
    if (!AtEnd()) {
      if (!IsPunct(",")) { Error("'=' or ',' expected after the tested value"); return; }
      ++pos_;
    }
  }
  if (!ParseOperands(ops, nullptr, nullptr)) return;
  BlockWord(block, ops);
}

// Reports each block at the line that opened it, as the end of the script says nothing about where
// the closing word is due.
void Compiler::CloseBlocks() {
  static const char* names[] = {"If", "Switch", "Loop", "SyncLoop"};
  for (const Block& b : blocks_)
    result_.errors.push_back({file_, b.line, std::string(names[b.kind]) + " is not closed"});
}

// Compiles the whole script. Labels are resolved only after the last line, when all their offsets
// are known.
CompileResult Compiler::Run(const std::string& source) {
  lineNumbers_ = opt_.lineNumbers;
  // A UTF-8 byte-order mark at the start is not part of the script.
  static const char kByteOrderMark[] = "\xEF\xBB\xBF";
  std::istringstream in(source.compare(0, 3, kByteOrderMark) == 0 ? source.substr(3) : source);
  std::string text;
  while (std::getline(in, text)) {
    ++line_;
    std::string lexError;
    if (!LexLine(text, toks_, lexError)) { Error(lexError); continue; }
    pos_ = 0;
    // A label may stand alone on its line or in front of a statement. It takes the current end of
    // the output, so it points at whatever is written next.
    if (toks_.size() >= 2 && toks_[0].kind == Token::Ident && IsPunct(":", 1)) {
      std::string name = Lower(toks_[0].text);
      if (labels_.count(name)) Error("label " + toks_[0].text + " defined twice");
      labels_[name] = Here();
      pos_ = 2;
    }
    if (!AtEnd()) Statement();
  }
  CloseBlocks();
  for (const LabelRef& r : refs_) {
    auto it = labels_.find(r.name);
    if (it == labels_.end()) {
      result_.errors.push_back({file_, r.line, "unknown label " + r.name});
      continue;
    }
    Patch(r.pos, it->second, r.line);
  }
  // A caller gets either complete output or errors, never bytes with unfilled jumps.
  if (!result_.errors.empty()) result_.bytes.clear();
  return std::move(result_);
}

}  // namespace

// Each call builds a new Compiler, so no labels, variables or objects carry over from one script
// to the next.
CompileResult Compile(const std::string& source, const std::string& file,
                      const CompileOptions& options) {
  return Compiler(file, options).Run(source);
}

}  // namespace scenec
