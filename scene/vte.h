// TVTE: the scene engine. It loads compiled scene scripts into its script
// buffer and runs them at most one instruction per timer tick, keeps the
// table of scene objects of five types, and reports the end of a script to
// its host. Errors are shown in the program's message box and the script
// goes on; nothing is thrown.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/tarray.h"
#include "platform/raster.h"
#include "scene/codes.h"
#include "scene/controls_port.h"
#include "scene/decode.h"
#include "scene/sprite.h"
#include "scene/tmfile.h"
#include "scene/vte_ports.h"

namespace scene {
// Adds an element at the end of an array.
template <class T>
inline void Append(TArray<T>& a, const T& v) {
  a.Insert(int32_t(a.Count), v);
}
}  // namespace scene

struct CallFrame {
  char Path[260];    // full path of the calling script
  int32_t Offset;    // where the caller resumes
};

class TVTE {
 public:
  static constexpr int kMaxSlots = 100;
  static constexpr int kMaxCallLevel = 4;   // call levels 0..4
  static constexpr int kMaxLoopDepth = 5;

  TVTE();
  ~TVTE();
  TVTE(const TVTE&) = delete;
  TVTE& operator=(const TVTE&) = delete;

  // Binds the program around the engine, every port at once (Ports says
  // what a missing one does); binding {} releases them all. The screen's
  // cursors get the program's scene cursors curs01 ... curs50 as screen
  // cursors 30 ... 79; returns the number of them found. When the cursors
  // change, what the scripts did to the mouse of the previous screen is
  // undone first, as at a reset.
  int Bind(const scene::Ports& ports);
  // The ports last bound, as they were given.
  const scene::Ports& Bound() const { return ports_; }

  // The host's question panel and scene image, opaque to the engine core:
  // the first reset after they are set makes the Panel and Background
  // objects of slot 0.
  void SetPanel(void* panel) { HostPanel = panel; }
  void SetImage(void* image) { HostImage = image; }
  void* HostPanel = nullptr;
  void* HostImage = nullptr;
  // The controls that show the objects (bound with the ports), and the
  // scene image they are drawn on.
  scene::SceneControls* Controls = nullptr;
  plat::Raster* SceneImage = nullptr;   // taken from the controls by Reset

  void Reset();
  void DeleteObjects();

  // The interpreter. RunScript is the host's start of a script (a Call
  // and the return from one start theirs inside the engine): the loops
  // and callers an earlier script left open are dropped. A name ending in
  // '-' stands for no script: the end is reported at once.
  bool RunScript(const std::string& name, int32_t offset);
  void Step();
  bool IsFinished() const;
  // One tick of the engine timer: the interpreter's step, then the Bmp
  // objects are erased from the Background picture, their animations
  // advanced and the objects drawn again in their drawing order; what
  // changed on the scene image is handed to the controls to repaint.
  void TimerTimer();
  // Draws the Bmp object of the slot onto the scene image: through its
  // mask when transparent, else as it is; nothing when it is hidden,
  // asleep or has no picture.
  void DrawSprite(int slot);

  // The Background object (slot 0 of type 0), null when there is none.
  Sprite* Background() { return Objects[0][0]; }
  // Fills the Background picture with a colour value (0x00BBGGRR or a
  // system colour) and shows it.
  void FillBackground(uint32_t colour);
  // The Background picture takes the size, then FillBackground.
  void SetBackground(int width, int height, uint32_t colour);
  // The scene image as the engine first found it.
  void RestoreBackground();
  // Paints the object's picture into the Background picture at its place,
  // so that erasing keeps it.
  void FixSprite(Sprite* sprite);
  // Reloads the Background (or refills a blank one) and every Bmp object;
  // false, changing nothing, while the script waits for animations.
  bool Refresh();
  // The image control of a Bmp object, made at its place with Tag -1.
  void MakeImage(Sprite& sprite);
  // A part of the scene image was drawn on; FlushChanges hands the parts
  // gathered so far to the controls.
  void Touch(const plat::Rect& part);
  void FlushChanges();

  // Context files: the records of every object, by type and drawing
  // order, 788 bytes each, no header. SaveContext writes them to a
  // temporary file beside path and renames it, so that a failed save keeps
  // the previous file; false when the file cannot be written.
  bool SaveContext(const std::string& path);
  // Replaces the scene's objects by those of the file and restarts their
  // animations. False, with a trace line and the scene untouched, when the
  // file cannot be read or is no context file; false after the objects
  // restored so far when a picture of it is missing.
  bool LoadContext(const std::string& path);
  // Completes a value display's record from the script that made it,
  // scanned without running it; changes only the record (and CaseMatched).
  void ReplayObject(Data& record);

  // Errors, trace and system variables.
  void ReportFileError(int kind, const std::string& path);
  void ReportError(int error, int code, int id, const std::string& name);
  void ShowError(const std::string& text);
  std::string GetSysVar(int i);
  std::string& ExpandSysVars(std::string& text);
  static std::string& RemoveChar(std::string& text, char ch);

  // The object table.
  int FindSlot(int type, int id);                  // -1 when missing
  Sprite* Find(int type, int id);
  int CreateObject(int type, int id, int code, int32_t kind, const std::string& name);
  // Deletes the object with its gauge, first erasing it from the scene
  // image unless told not to. REQUIRES: slot is the slot of an object of
  // that type (FindSlot).
  void DeleteObject(int type, int slot, bool erase = true);
  void DeleteType(int type);                       // ClearAllBmp, ClearAllAvi
  // Copies the object's last drawn rectangle back from the Background
  // picture onto the scene image.
  void EraseObject(Sprite& sprite);
  // The gauge of the object of that type and slot: its position in
  // GaugeSlots and Gauges, -1 when it has none.
  int GaugeOf(int type, int slot) const;

  // State (public as in the original engine; tests read it).
  scene::SceneHost* Host = nullptr;
  scene::SceneTexts* Texts = nullptr;
  scene::SceneBoxes* Boxes = nullptr;
  scene::SceneEnv* Env = nullptr;
  scene::SceneSounds* Sounds = nullptr;
  scene::SceneCursors* Cursors = nullptr;
  scene::SceneClock* Clock;
  scene::SceneTimer* Timer;
  scene::SceneTrace* Trace = nullptr;   // written only with kFlagTrace
  TMFile Script;

  TArray<const char*> Signatures;
  TArray<int> GlobalCodes;
  TArray<int> BlockCodes;

  uint32_t WakeTick = 0;
  bool Ready = true;
  bool InDialog = false;
  bool EndNotified = false;
  bool CaseMatched = false;
  TArray<int> LoopStack;
  int32_t LoopCounters[kMaxLoopDepth] = {};
  TArray<char*> Vars[kMaxCallLevel + 1];
  TArray<char*> CallStack;   // CallFrame pointers
  TArray<int> Active[scene::kTypeCount];
  // The objects that own a gauge (type * kMaxSlots + slot), at most
  // kMaxGauges, and at the same position their track bars (null when the
  // host shows none).
  TArray<int> GaugeSlots;
  std::vector<std::unique_ptr<scene::Gauge>> Gauges;
  static constexpr int kMaxGauges = 5;
  int32_t SourceLine = 0;
  TArray<int> ZOrder[scene::kTypeCount];
  TArray<int> Ids[scene::kTypeCount];
  Sprite* Objects[scene::kTypeCount][kMaxSlots] = {};
  int32_t MeasureCount = 0;

  // 0 .. kMaxCallLevel: Call refuses a deeper level.
  int CallLevel() const { return int(CallStack.Count); }
  // REQUIRES: 0 <= k < CallLevel().
  CallFrame* Frame(int k) { return reinterpret_cast<CallFrame*>(CallStack.Get(k)); }

 private:
  struct Operands {
    int16_t ints[scene::kSlots] = {};
    float reals[scene::kSlots] = {};
    int used = 0;   // numeric parameter slots filled
    std::string text;
    std::string trace;
  };

  // fresh: started by the host, not by a Call or the return from one.
  bool StartScript(const std::string& name, int32_t offset, bool fresh);
  bool RunPath(const std::string& path, const std::string& traced, int32_t offset, bool fresh);
  bool BuildPath(const std::string& name, std::string& path);
  std::string ScriptDir();
  void EndOfScript();
  void ReadOperands(const scene::Instruction& in, Operands& ops);
  void BlockWord(int opcode, const Operands& ops);
  // If, Case, EndCase, EndLoop, EndSyncLoop, GoTo and Symbol: true when
  // the block word jumps, to the offset to (end: the end of the script);
  // CaseMatched follows. Shared by the interpreter and the replay scan.
  bool Branch(int opcode, const Operands& ops, int32_t end, int32_t& to);
  void Execute(const scene::Instruction& in, const Operands& ops);
  void ObjectCommand(const scene::Instruction& in, const Operands& ops);
  void Call(int code, const std::string& name);
  // Object commands of several steps (vte_objects.cpp). REQUIRES: the
  // object of that type and slot exists.
  void CreateBmp(const scene::Instruction& in, const Operands& ops);
  void CreateAvi(const scene::Instruction& in, const Operands& ops);
  void PlayHostVideo(const Operands& ops);
  void Move(int type, int slot, int code, const Operands& ops);
  void Resize(int type, int slot, int code, const Operands& ops);
  void ValueDisplay(int type, int slot, int code, const Operands& ops);
  void Random(int type, int slot, const Operands& ops);
  // The set-up shared by the commands and the context load. REQUIRES: the
  // object of that type and slot exists.
  void SetUpRandom(int type, int slot, float a, float b, int decimals, int period);
  void SetUpMask(int type, int slot, int code, int period);
  // The frames of Mask S,N named name beside the picture; false (reported)
  // for a name that is no plain name or a base path that does not fit.
  bool MaskFrames(Sprite& s, const std::string& name);
  // The digit strips beside the picture, unless loaded.
  void LoadDigits(Sprite& s);
  std::string TagPath(const std::string& name);
  // The pop-up menu of a tag whose catalogue at path gave message0.
  void TagMenuOf(Sprite& s, const std::string& tag, const std::string& path,
                 const std::string& message0);
  // One context record applied to the scene (LoadContext); false when its
  // picture cannot be loaded.
  bool ApplyRecord(const Data& record);
  void RestoreAnimation(int type, int slot);
  void TagObject(const scene::Instruction& in, int slot, const std::string& tag);
  void ZoomObject(int type, int slot, int code, const Operands& ops);
  void LoadPicture(int type, int slot, int code, const Operands& ops);
  void SavePicture(int type, int slot, const std::string& name);
  void MaskObject(int type, int slot, int code, const Operands& ops);
  void GaugeCommand(int type, int slot, int code, const Operands& ops);
  void ReadMetrixValue(const scene::Instruction& in, const Operands& ops);
  void EndBlinks(bool shown);   // ShowMask, HideMask
  void DeleteBlinking();        // ClearAllMask
  void FreeGauge(int type, int slot);
  void DialogBox(const scene::Instruction& in, const Operands& ops);
  void ReadMessage(const scene::Instruction& in, const std::string& name, int n);
  void Play(const std::string& name, int mode);
  void Picture(const scene::Instruction& in, const Operands& ops);
  void ScreenCursor(std::string name);
  void ShowCursor(bool show);
  void RestoreMouse();
  void StoreResult(int16_t r, const std::string& text);
  const char* VarText(int level, int index);
  std::string TestValue(int16_t k);
  // REQUIRES: 0 <= level <= kMaxCallLevel.
  void ClearVars(int level);
  // The variable list of the running script's call level.
  TArray<char*>& LevelVars();
  void ClearCalls();
  void ClearLoops();
  bool Tracing();
  void TraceLine(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // What the scripts did to the mouse since the last reset, undone by the
  // next one: the net number of shows (negative: hides), a confinement,
  // a screen cursor.
  int mouseShows_ = 0;
  bool mouseClipped_ = false;
  bool screenCursorSet_ = false;

  scene::Ports ports_;
  Sprite* MakeOwnObject(int type);
  void AdvanceBmp(Sprite& s);
  plat::Rect DrawPicture(int slot);   // the part drawn
  std::vector<plat::Rect> erased_;
  void ReportNoMask(Sprite& s);
  std::vector<plat::Rect> changed_;

  scene::SteadyClock steady_;
  scene::SceneTimer ownTimer_;
};
