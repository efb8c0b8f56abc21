// The hint and the pop-up menu that a tag catalogue gives a scene object.
// A tag catalogue's message 0 is "hint:rest of title", message 1 a list of
// lines "caption:picture", of which the first is a heading and not used.
// Shared by the Tag command and the context files.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "scene/controls_port.h"

namespace scene {

// The hint of a tag: message 0 up to its first ':' (all of it without one).
std::string TagHint(const std::string& message0);

// The items of an object's pop-up menu for the tag: its title (the tag
// followed by message 0 from its first ':' on; shown only when designer
// is set), the object's hint as the default item, a separator, then one
// item per line of message 1 from its second line on, captioned by the
// line up to its first ':'. A line's part after the ':' names its picture
// "BMP\<part>.BMP", which the item takes when exists says the file is
// there. The menu of a second tag replaces the first, so that item
// numbers stay those of one tag.
std::vector<MenuItem> TagMenu(const std::string& tag, const std::string& message0,
                              const std::string& message1, const std::string& hint, bool designer,
                              const std::function<bool(const std::string& dosPath)>& exists);

}  // namespace scene
