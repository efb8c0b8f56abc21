// A scene object: its saved record Data, then the controls and pictures
// that show it. Data is also the record of the context files, laid out
// byte by byte; the rest lives only while the scene runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/raster.h"
#include "scene/controls_port.h"

class TVTE;

// The saved part of a scene object: 788 bytes, little-endian, text fields
// NUL-terminated. Kinds: 0 Background, 1 Panel, 2 Bmp, 3 Avi, 4 Var.
struct Data {
  int32_t Id;              // signed object id (16-bit values)
  int32_t Kind;
  char Ident[21];          // Ident command
  char Tag[21];            // name of the tag catalogue
  char Script[21];         // file name of the script that made the object
  char Bitmap[260];        // picture (or video) path, may hold system variables
  char ZoomFile[260];      // zoom picture, or the base path of the Mask frames
  uint8_t Reserved591;
  int32_t Anim;            // code of the command that started the animation
  uint8_t Reserved596[2];
  int16_t MaskPeriod;
  uint8_t Reserved600[4];
  int16_t MetrixPeriod;    // ticks between two updates of the value display
  uint8_t Reserved606[6];
  int16_t MaskCount;
  uint8_t Reserved614[4];
  int16_t MetrixCount;
  uint8_t Reserved620[4];
  int32_t ExpCount;        // MetrixExp updates; for Mask frames the next frame
  int32_t TargetX;         // also the running drawing offset of a value display
  int32_t TargetY;
  int32_t X;
  int32_t Y;
  int32_t StartX;
  int32_t StartY;
  int32_t PrevX;           // where the object was last drawn: the erase place
  int32_t PrevY;
  int32_t StepX;
  int32_t StepY;
  int32_t TargetH;
  int32_t TargetW;
  int32_t H;
  int32_t W;
  int32_t PrevH;           // size before the last SetHeight / SetWidth
  int32_t PrevW;
  int32_t DrawnH;          // size of the erase rectangle
  int32_t DrawnW;
  int32_t StepH;
  int32_t StepW;
  int32_t ZoomH;           // zoom panel size; 0: not zoomable
  int32_t ZoomW;
  uint8_t Sleeping;        // 1: neither erased nor drawn by the tick
  uint8_t Visible;
  uint8_t Transparent;     // 1: drawn through its mask
  uint8_t Reserved719;
  int32_t Cursor;          // screen cursor number of the object's control
  uint8_t ShowHint;
  char Hint[21];
  uint8_t Reserved746[2];
  float Value;
  float TargetValue;
  float MinValue;          // bounds of random values
  float MaxValue;
  float TimeConstant;      // MetrixExp, in display updates
  float ValueStep;         // value change per display update
  int32_t Digits;          // characters of the printed value
  int32_t Decimals;
  uint8_t Complete;        // 1: the animation is finished
  uint8_t Daemon;          // 1: the animation does not hold the script
  uint8_t Reserved782[2];
  uint32_t Colour;         // fill colour of a Background picture (0x00BBGGRR or a system colour)

  static constexpr size_t kSize = 788;
  // The record as stored in a context file, and back.
  void ToBytes(uint8_t out[kSize]) const { std::memcpy(out, this, kSize); }
  void FromBytes(const uint8_t in[kSize]) { std::memcpy(this, in, kSize); }
};

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "Data is stored in host byte order");
static_assert(std::is_standard_layout<Data>::value && std::is_trivially_copyable<Data>::value,
              "Data is a plain record");
static_assert(sizeof(float) == 4, "float32 fields");
static_assert(sizeof(Data) == Data::kSize, "Data is 788 bytes");
#define TOLMIX_DATA_AT(field, at) static_assert(offsetof(Data, field) == at, #field)
TOLMIX_DATA_AT(Id, 0);
TOLMIX_DATA_AT(Kind, 4);
TOLMIX_DATA_AT(Ident, 8);
TOLMIX_DATA_AT(Tag, 29);
TOLMIX_DATA_AT(Script, 50);
TOLMIX_DATA_AT(Bitmap, 71);
TOLMIX_DATA_AT(ZoomFile, 331);
TOLMIX_DATA_AT(Reserved591, 591);
TOLMIX_DATA_AT(Anim, 592);
TOLMIX_DATA_AT(MaskPeriod, 598);
TOLMIX_DATA_AT(MetrixPeriod, 604);
TOLMIX_DATA_AT(MaskCount, 612);
TOLMIX_DATA_AT(MetrixCount, 618);
TOLMIX_DATA_AT(ExpCount, 624);
TOLMIX_DATA_AT(TargetX, 628);
TOLMIX_DATA_AT(X, 636);
TOLMIX_DATA_AT(PrevX, 652);
TOLMIX_DATA_AT(StepX, 660);
TOLMIX_DATA_AT(TargetH, 668);
TOLMIX_DATA_AT(H, 676);
TOLMIX_DATA_AT(PrevH, 684);
TOLMIX_DATA_AT(DrawnH, 692);
TOLMIX_DATA_AT(StepH, 700);
TOLMIX_DATA_AT(ZoomH, 708);
TOLMIX_DATA_AT(ZoomW, 712);
TOLMIX_DATA_AT(Sleeping, 716);
TOLMIX_DATA_AT(Visible, 717);
TOLMIX_DATA_AT(Transparent, 718);
TOLMIX_DATA_AT(Cursor, 720);
TOLMIX_DATA_AT(ShowHint, 724);
TOLMIX_DATA_AT(Hint, 725);
TOLMIX_DATA_AT(Value, 748);
TOLMIX_DATA_AT(ValueStep, 768);
TOLMIX_DATA_AT(Digits, 772);
TOLMIX_DATA_AT(Decimals, 776);
TOLMIX_DATA_AT(Complete, 780);
TOLMIX_DATA_AT(Daemon, 781);
TOLMIX_DATA_AT(Colour, 784);
#undef TOLMIX_DATA_AT

namespace scene {

// A text field of Data: at most N - 1 characters of s, the rest zeros.
template <size_t N>
void SetField(char (&field)[N], const std::string& s) {
  const size_t n = s.size() < N - 1 ? s.size() : N - 1;
  std::memset(field, 0, N);
  std::memcpy(field, s.data(), n);
}
// The text of a field: up to its first NUL, or all of it.
template <size_t N>
std::string Field(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

constexpr int kStripCount = 15;
// Characters a value display prints at most, whatever its record says.
constexpr int kMaxDigits = 40;

}  // namespace scene

class Sprite {
 public:
  // Every field of D zero, then the construction values: the id, animation
  // -1, steps 5, visible, transparent, complete.
  explicit Sprite(int16_t id);
  ~Sprite();
  Sprite(const Sprite&) = delete;
  Sprite& operator=(const Sprite&) = delete;

  Data D;
  scene::ObjectControl* PanelControl = nullptr;     // the host's, not owned
  std::unique_ptr<scene::ZoomView> ZoomPanel;       // while the button is held
  std::string BaseName;    // file name of the picture, no directory, no extension
  std::string BaseDir;     // directory of the picture
  std::string Resolved;    // D.Bitmap with its system variables replaced
  scene::ObjectControl* VideoPanel = nullptr;      // the video branch's panel, not owned
  std::unique_ptr<scene::VideoWindow> Video;
  std::unique_ptr<scene::ObjectImage> Image;
  std::unique_ptr<plat::Raster> Picture;   // what is drawn
  std::unique_ptr<plat::Raster> Saved;     // the unscaled picture; the Background's first scene image
  std::unique_ptr<plat::Raster> Mask;
  std::unique_ptr<plat::Raster> Strips[scene::kStripCount];
  std::vector<scene::MenuItem> Menu;       // the items of the image's pop-up menu
  // The engine that made the object (its system variables, scene image,
  // controls and host); whoever makes a Sprite for an engine sets it. None:
  // no variables are replaced and nothing is shown.
  TVTE* Engine = nullptr;
  bool NoMaskReported = false;   // the designer's box for a missing mask was shown

  // Loads the picture of path, placed at (|x|, |y|), hidden when x or y is
  // negative. False, with the object unchanged but for its path fields,
  // when the file is missing, is no picture, or when a path does not fit
  // its 260-byte field.
  bool LoadBitmap(const std::string& path, int x, int y);
  // Moves the object; always true (the move is complete).
  bool SetPos(int x, int y);
  // Resize; true when the size reached its target. The flat and narrow
  // forms keep the bottom and the right edge in place.
  bool SetHeight(int h);
  bool SetWidth(int w);
  bool SetFlat(int h);
  bool SetNarrow(int w);
  void Show();
  void Hide();
  // Cursor by screen cursor number: numbers above the last scene cursor
  // (79) are refused (false) and change nothing; 0 and below are the
  // built-in cursors.
  bool SetCursor(int n);
  // By name: DEFAULT, ARROW, HOURGLASS, CROSS, NODROP (exactly, case
  // included), or "curs" and a number n of up to two digits, which is
  // scene cursor n + 29. A name that gives no number is refused.
  bool SetCursorName(const std::string& name);
  void SetHint(const std::string& text);
  void ShowHint(bool on);
  // Loads the mask of the picture ("BMP\MASK\<name>.BMP") when on; the new
  // transparency: false when off or when the mask is missing.
  bool SetTransparent(bool on);
  // A Background or Bmp object without picture path.
  bool IsBlank() const;
  // LoadBitmap again from D.Bitmap at the object's place; false for other
  // kinds or a missing file.
  bool Reload();
  // Writes the picture as a BMP file to path, or to Resolved when path is
  // empty; false when there is no picture or it cannot be written.
  bool SaveToFile(const std::string& path);
  // Replaces the first occurrence of each system variable (%LANG% ...).
  std::string& ResolvePath(std::string& text) const;
  // Strip pictures from base with a piece before its extension: the
  // characters of list in turn (then none: the base itself), or "#00",
  // "#01" ... for an empty list. Stops at the first missing file; the count.
  int LoadStrip(const std::string& base, const std::string& list);
  // Advances the value display and renders it from the strips.
  void DrawValue();
  // One tick of a Mask animation; D.Complete.
  bool AnimateMask();
  // A menu item was chosen (k counts every item, separators included; -1:
  // the menu itself opened): the image's Tag becomes the choice and the
  // host hears of it.
  void MenuClick(int k);
  // The image's items become items (the Tag command and context files).
  void SetMenu(std::vector<scene::MenuItem> items);
  // The left button held on a zoomable object, and let go.
  void ZoomMouseDown(int button, int x, int y);
  void ZoomMouseUp(int button);

 private:
  bool Resize(int size, bool height, bool keepDrawn);
};
