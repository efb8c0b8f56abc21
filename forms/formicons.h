// The small pictures of the dialogs around the choice of a learner, drawn
// in code: the product, a group, a learner, a new learner, a password and
// a learner who may change his options.
#pragma once

#include <QPixmap>

#include "platform/gui/imagelist.h"

enum class FormIcon { Product, Group, User, NewUser, Password, Options };

// The picture at size x size pixels on a transparent ground.
QPixmap DrawFormIcon(FormIcon icon, int size = 16);

// Positions of the browser's image list.
enum : int {
  kImageProduct = 0,
  kImageGroup = 24,
  kImageUser = 25,
  kImageNewUser = 26,
  kImagePassword = 27,
  kImageOptions = 28,
};
// Puts the six pictures at their positions.
void FillBrowserImages(gui::TImageList* list);
