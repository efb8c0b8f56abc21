// The program's own pictures, drawn in code: one flag per language code
// for the Language menu ("DE", "ES", "FR", "GB", "IT", "NL", "PL", "PT")
// and the menu pictures "RESET", "TOPICS" and "ABOUTME".
#pragma once

#include <QImage>
#include <QString>

// The picture of that name (any case); a null image when there is none.
QImage ResourcePicture(const QString& name);
