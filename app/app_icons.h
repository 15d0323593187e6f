// The program's icons, painted in code: the application (a small trainer board) and its document type.
#pragma once

#include <QIcon>

// Icon 128 in 16, 32 and 48 pixels.
QIcon ApplicationIcon();
// Icon 129 in 16 and 32 pixels: a page with the board on it.
QIcon DocumentIcon();
