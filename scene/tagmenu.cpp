/*
 * Turns the two messages of a tag catalogue into a hint and a pop-up menu, working on plain
 * strings; the exists callback is its only look at the file system.
 */
#include "scene/tagmenu.h"

namespace scene {

std::string TagHint(const std::string& message0) { return message0.substr(0, message0.find(':')); }

std::vector<MenuItem> TagMenu(const std::string& tag, const std::string& message0,
                              const std::string& message1, const std::string& hint, bool designer,
                              const std::function<bool(const std::string&)>& exists) {
  std::vector<MenuItem> items;
  const size_t colon = message0.find(':');
  items.push_back({tag + (colon == std::string::npos ? "" : message0.substr(colon)), designer,
                   false, ""});
  items.push_back({hint, true, true, ""});
  items.push_back({"-", true, false, ""});
  size_t start = message1.find('\n');   // the first line is a heading
  while (start != std::string::npos) {
    ++start;
    const size_t end = message1.find('\n', start);
    // Without a further line feed end is npos, which as a length takes the rest; start = end then
    // ends the loop after this line.
    std::string line = message1.substr(start, end == std::string::npos ? end : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    start = end;
    if (end == std::string::npos && line.empty()) break;   // a text ending in a line feed
    const size_t sep = line.find(':');
    // A blank line in the middle still becomes an item, with an empty caption, so the items after
    // it keep their numbers.
    MenuItem item{line.substr(0, sep), true, false, ""};
    if (sep != std::string::npos && sep + 1 < line.size()) {
      const std::string picture = "BMP\\" + line.substr(sep + 1) + ".BMP";
      if (exists && exists(picture)) item.picture = picture;
    }
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace scene
