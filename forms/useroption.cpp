/*
 * Builds and runs the dialog in which a learner picks a language, a gas and a unit, and stores the
 * picks. The constructor creates the controls and fills the language and unit lists once; each
 * showing rereads the gases and the option files into AppConfig and selects the entries matching
 * its values. A combo box and its vector of values share positions, so they must be filled
 * together. OK sets AppConfig first, and the learner's file is then written from AppConfig, so
 * that order must stay.
 */
#include "forms/useroption.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/appflags.h"
#include "core/config.h"
#include "core/logerr.h"
#include "core/product.h"
#include "core/syserror.h"
#include "messages/tmessages.h"
#include "messages/ui/box_catalogue.h"
#include "platform/dospath.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/winerror.h"

namespace {

// The four values the dialog sets, with the combo that sets each.
constexpr int kShownKeys[] = {kCfgLanguage, kCfgGaz, kCfgUnit, kCfgSymbol};

// A path that cannot be examined counts as no file, and so does a directory; st is looked at only
// after StatPath has succeeded.
bool IsFile(const std::string& dosPath) {
  struct stat st;
  return plat::StatPath(dosPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A text without its first character (the captions' accelerator mark).
QString Tail(const std::string& text) { return msgui::ToQt(text.empty() ? text : text.substr(1)); }

int LowerAscii(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

// Only A to Z are folded, whatever the locale: "en" matches "EN", but accented letters must agree
// byte for byte.
bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii((unsigned char)a[i]) != LowerAscii((unsigned char)b[i])) return false;
  return true;
}

// Returns the first match, which serves directly as a combo box index because the lists run in
// step.
int IndexOf(const std::vector<std::string>& list, const std::string& value) {
  for (size_t i = 0; i < list.size(); ++i)
    if (SameIgnoringCase(list[i], value)) return int(i);
  return -1;
}

// The key (position in the key table) a line counts for, or -1.
int LineKey(const std::string& line) {
  // A line belongs to the first key whose name it starts with, so where one name begins another,
  // the table's order decides. WriteUserFile puts name and value together with nothing between, so
  // any separator is part of the name.
  for (int i = 0; i < kConfigKeys; ++i) {
    const size_t n = std::strlen(NameTable[i]);
    if (line.size() >= n && SameIgnoringCase(line.substr(0, n), NameTable[i])) return i;
  }
  return -1;
}

// Reads an option file into AppConfig; false when it does not open.
bool ParseOptionFile(const std::string& path) {
  TLogerr file(path.c_str(), kOpenKeep, '\n');
  if (!file.IsOpen) return false;
  // Sized after the open check, with one byte more than LineLength because the line is used as a
  // null-terminated string.
  std::vector<char> line(file.LineLength + 1);
  while (file.ReadLine(line.data(), 0))
    if (line[0]) AppConfig.Parse(line.data());
  return true;
}

// Without a product, or with no first entry, the result is empty and ReadGases looks for
// "\FLUID.DAT".
std::string DataDir() {
  if (!AppProduct || AppProduct->DataDir.Count == 0) return "";
  const char* d = AppProduct->DataDir.Get(0);
  return d ? d : "";
}

}  // namespace

TUserOption::TUserOption(TMessages* common, QWidget* owner) : gui::TForm(owner), Common(common) {
  SetBorderStyle(gui::BorderStyle::Dialog);
  SetPosition(gui::FormPosition::Designed);
  SetLeft(360);
  SetTop(260);
  SetClientSize(297, 191);

  Bevel1 = new gui::TBevel(this);
  Bevel1->SetShape(gui::TBevel::Shape::Frame);
  Bevel1->SetRaised(true);
  Bevel1->setGeometry(8, 8, 281, 137);
  // Pointers to the members let one loop build the four rows, 30 pixels apart. The last combo box
  // runs from 112 to 134, inside the frame, which ends at 145.
  gui::TLabel** labels[] = {&Label1, &Label2, &Label3, &Label4};
  gui::TComboBox** combos[] = {&ComboBox1, &ComboBox2, &ComboBox3, &ComboBox4};
  for (int row = 0; row < 4; ++row) {
    *labels[row] = new gui::TLabel(this);
    (*labels[row])->setGeometry(20, 26 + 30 * row, 96, 16);
    *combos[row] = new gui::TComboBox(this);
    (*combos[row])->setGeometry(120, 22 + 30 * row, 157, 22);
  }
  BitBtn1 = new gui::TBitBtn(this);
  BitBtn1->SetKind(gui::ButtonKind::OK);
  BitBtn1->SetModalResult(gui::mrNone);  // OK closes once the values are stored
  BitBtn1->SetHandCursor(true);
  BitBtn1->setGeometry(48, 156, 89, 27);
  QObject::connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  BitBtn2 = new gui::TBitBtn(this);
  BitBtn2->SetKind(gui::ButtonKind::Cancel);
  BitBtn2->SetHandCursor(true);
  BitBtn2->setGeometry(160, 156, 89, 27);
  // Comes last because it fills combo boxes and disables controls that must exist by then.
  FormCreate();
}

TUserOption::~TUserOption() = default;

std::string TUserOption::ItemCode(const std::string& text) {
  const size_t open = text.find('(');
  // In "English (EN)" the "(" is at 8, so the code starts at 9, the ")" is found at 11, and two
  // characters are returned.
  const size_t start = open == std::string::npos ? 0 : open + 1;
  const size_t close = text.find(')', start);
  if (close == std::string::npos) return "";
  return text.substr(start, std::min<size_t>(close - start, 20));
}

std::string TUserOption::ItemName(const std::string& text) {
  const size_t at = text.find(" (");
  return at == std::string::npos ? std::string() : text.substr(0, at);
}

void TUserOption::FormCreate() {
  // Languages: every catalogue directory beside the program that holds a
  // COMMON catalogue; outside designer mode only the current language.
  const plat::DosParts program = plat::SplitDos(plat::ProgramPath());
  const std::string msgDir = program.drive + program.dir + "MSG";
  const std::string commonName = Common && Common->File && Common->File->Name[0] ? Common->File->Name
                                                                                 : "COMMON.MSG";
  std::vector<std::string> dirs;
  std::error_code ec;
  // With ec, a directory that cannot be opened gives an empty range instead of an exception, and
  // the language list stays empty.
  for (const auto& entry : std::filesystem::directory_iterator(plat::HostPath(msgDir), ec)) {
    const std::string name = entry.path().filename().string();
    if (name != "." && name != "..") dirs.push_back(name);
  }
  // Directory iteration has no defined order; sorting keeps the entries in the same order from run
  // to run.
  std::sort(dirs.begin(), dirs.end());
  // The parentheses make the search match a whole code: "(EN)" is not found in a name that merely
  // contains those letters. Unlike IndexOf, this search respects case.
  const std::string current = std::string("(") + AppConfig.Get(kCfgLanguage) + ")";
  const bool designer = (AppFlags & kFlagDesigner) != 0;
  for (const std::string& d : dirs) {
    const std::string path = msgDir + "\\" + d + "\\" + commonName;
    if (!IsFile(path)) continue;
    TMessages catalogue(path.c_str(), 0);
    const char* t = catalogue.GetText(0);
    const std::string text = t ? t : "";
    if (!designer && text.find(current) == std::string::npos) continue;
    LanguageCodes.push_back(ItemCode(text));
    ComboBox1->Add(msgui::ToQt(ItemName(text)));
  }
  // Units: two COMMON texts.
  for (uint32_t n : {49u, 50u}) {
    const std::string text = Common ? msgui::Text(*Common, n) : std::string();
    UnitCodes.push_back(ItemCode(text));
    ComboBox3->Add(msgui::ToQt(ItemName(text)));
  }
  // ComboBox4 gets no entries and SymbolCodes stays empty, so BitBtn1Click skips that row and
  // leaves the stored symbol alone.
  Label4->setEnabled(false);
  ComboBox4->setEnabled(false);
}

void TUserOption::ReadGases() {
  const std::string path = DataDir() + "\\FLUID.DAT";
  TLogerr file(path.c_str(), kOpenKeep, '\n');
  if (!file.IsOpen) {
    SystemErrorBox(path.c_str(), -1);
    return;
  }
  // Cleared only once the file is open: if it does not open, the list from the previous showing
  // remains.
  ComboBox2->Clear();
  gases_.clear();
  std::vector<char> line(file.LineLength + 1);
  uint32_t number = 0;
  std::string refused;
  while (file.ReadLine(line.data(), 0)) {
    // Counts blank and ';' lines too, so the number in a refusal is the line's real position in
    // the file.
    ++number;
    const std::string gas = line.data();
    if (gas.empty() || gas[0] == ';') continue;
    if (gas.size() > kGasMax) {
      // A value that a configuration value cannot hold: offering it would
      // store another gas than the one chosen.
      refused += path + ":" + std::to_string(number) + ": gas name longer than " +
                 std::to_string(kGasMax) + " characters, left out\n";
      continue;
    }
    gases_.push_back(gas);
    ComboBox2->Add(msgui::ToQt(gas));
  }
  if (!refused.empty()) {
    std::fputs(refused.c_str(), stderr);
    if (AppFlags & kFlagDesigner) plat::MessageBoxA(nullptr, refused.c_str(), "FLUID.DAT", plat::MB_ICONWARNING);
  }
}

// Learner 7 of group 2 gives "INI007.002". Larger ids widen the name, and 64 bytes hold even two
// full-length integers.
std::string TUserOption::UserFilePath() const {
  char name[64];
  std::snprintf(name, sizeof name, "INI%03d.%03d", int(UserId), int(GroupId));
  return UserDir + "\\" + name;
}

std::string TUserOption::GroupFilePath() const {
  char name[64];
  std::snprintf(name, sizeof name, "INI.%03d", int(GroupId));
  return UserDir + "\\" + name;
}

void TUserOption::ReadOptionFiles() {
  // The learner's file holds only the learner's choices: it is read over
  // the group's file, which is read over the program's.
  const std::string program = ProgramBasePath() + ".INI";
  const std::string group = GroupFilePath(), user = UserFilePath();
  // Checked beforehand so that an absent group or learner file passes silently, while one that
  // exists but does not open is reported.
  const bool hasGroup = IsFile(group), hasUser = IsFile(user);
  // The parse stands first in the condition, so the program's file is read in every case; its
  // absence is reported only when neither of the other files exists.
  if (!ParseOptionFile(program) && !hasGroup && !hasUser) SystemErrorBox(program.c_str(), -1);
  if (hasGroup && !ParseOptionFile(group)) SystemErrorBox(group.c_str(), -1);
  if (hasUser && !ParseOptionFile(user)) SystemErrorBox(user.c_str(), -1);
}

void TUserOption::FormShow() {
  if (Common) {
    SetCaption(Tail(msgui::Text(*Common, 19)));
    Label1->SetCaption(Tail(msgui::Text(*Common, 18)));
    Label2->SetCaption(msgui::ToQt(msgui::Text(*Common, 47)));
    Label3->SetCaption(msgui::ToQt(msgui::Text(*Common, 48)));
    Label4->SetCaption(msgui::ToQt(msgui::Text(*Common, 51)));
  }
  // Both reads come before the lookups below, which search the new gas list for values the option
  // files may just have changed. A value that is in no list selects nothing.
  ReadGases();
  ReadOptionFiles();

  const int language = IndexOf(LanguageCodes, AppConfig.Get(kCfgLanguage));
  if (language >= 0) ComboBox1->SetItemIndex(language);
  const int gas = IndexOf(gases_, AppConfig.Get(kCfgGaz));
  if (gas >= 0) ComboBox2->SetItemIndex(gas);
  const int unit = IndexOf(UnitCodes, AppConfig.Get(kCfgUnit));
  if (unit >= 0) ComboBox3->SetItemIndex(unit);
  const int symbol = IndexOf(SymbolCodes, AppConfig.Get(kCfgSymbol));
  if (symbol >= 0) ComboBox4->SetItemIndex(symbol);

  if (Common) {
    BitBtn1->SetCaption(msgui::ToQt(msgui::Text(*Common, 36)));
    BitBtn2->SetCaption(msgui::ToQt(msgui::Text(*Common, 37)));
  }
  BitBtn2->setFocus();
}

void TUserOption::BitBtn1Click() {
  struct Choice {
    gui::TComboBox* combo;
    const std::vector<std::string>* values;
    int key;
  } choices[] = {{ComboBox1, &LanguageCodes, kCfgLanguage},
                 {ComboBox2, &gases_, kCfgGaz},
                 {ComboBox3, &UnitCodes, kCfgUnit},
                 {ComboBox4, &SymbolCodes, kCfgSymbol}};
  std::vector<int> changed;
  for (const Choice& c : choices) {
    const int at = c.combo->ItemIndex();
    if (at < 0 || size_t(at) >= c.values->size()) continue;
    const std::string& value = (*c.values)[size_t(at)];
    // Compared before Set replaces the old value. The comparison respects case, so picking "EN"
    // over a stored "en" counts as a change.
    if (value != AppConfig.Get(c.key)) changed.push_back(c.key);
    AppConfig.Set(c.key, "%s", value.c_str());
  }
  // Nothing is written when no value changed. After a failed write the dialog still closes with
  // mrOk, and AppConfig keeps the new values.
  if (!ReadOnlyMedia && !changed.empty() && !WriteUserFile(changed))
    SystemErrorBox(UserFilePath().c_str(), -1);
  SetModalResult(gui::mrOk);
}

bool TUserOption::WriteUserFile(const std::vector<int>& changed) {
  const std::string host = plat::HostPath(UserFilePath());
  // The file as it is: its other lines stay as they are.
  std::vector<std::string> lines;
  {
    // A learner without a file yet yields an empty text, so the new file will hold just the
    // changed keys.
    std::ifstream in(host, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      // A last line without a newline is still taken: "a\nb" gives "a" and "b", then start becomes
      // 4, past the size of 3, and the loop ends.
      if (end == std::string::npos) end = text.size();
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
  }
  std::vector<std::string> out;
  std::vector<bool> written(kConfigKeys, false);
  auto isChanged = [&](int key) { return std::find(changed.begin(), changed.end(), key) != changed.end(); };
  for (const std::string& line : lines) {
    const int key = LineKey(line);
    // Lines of unknown or unchanged keys pass through in place, repeated ones included.
    if (key < 0 || !isChanged(key)) {
      out.push_back(line);
      continue;
    }
    // The first line of a changed key takes the new value; later ones,
    // which would win over it, go.
    if (!written[size_t(key)]) out.push_back(std::string(NameTable[key]) + AppConfig.Get(key));
    written[size_t(key)] = true;
  }
  // Changed keys that had no line yet are appended, in the order of kShownKeys.
  for (int key : kShownKeys)
    if (isChanged(key) && !written[size_t(key)]) out.push_back(std::string(NameTable[key]) + AppConfig.Get(key));
  std::string bytes;
  for (const std::string& l : out) bytes += l + "\n";

  // Through a temporary file in the same directory, renamed over the old
  // one once it is complete: a failure leaves the old file whole.
  std::string temp = host + ".XXXXXX";
  // mkstemp puts the real name into temp in place, so the rename and unlink below use the file it
  // created.
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    plat::SetLastErrorFromErrno(errno);
    return false;
  }
  size_t done = 0;
  int err = 0;
  // write may take fewer bytes than asked, so the loop goes on from done. An interrupted call is
  // repeated; a result of 0 becomes EIO, or the loop could spin forever.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      err = n < 0 ? errno : EIO;
      break;
    }
    done += size_t(n);
  }
  // mkstemp creates the file readable by its owner alone. From here each step runs only while err
  // is 0, so the first error is the one reported.
  if (!err && ::fchmod(fd, 0644) != 0) err = errno;
  // The data must reach the disk before the rename, or a crash could leave the new name on an
  // incomplete file.
  if (!err && ::fsync(fd) != 0) err = errno;
  // Closed after an error as well, so the descriptor does not leak; an earlier error keeps
  // precedence.
  if (::close(fd) != 0 && !err) err = errno;
  if (!err && ::rename(temp.c_str(), host.c_str()) != 0) err = errno;
  if (err) {
    ::unlink(temp.c_str());
    // Uses the saved err, because unlink may have changed errno.
    plat::SetLastErrorFromErrno(err);
    return false;
  }
  return true;
}
