// The pictures of the toolbars: one 176 x 15 bitmap of the main toolbar's eleven 16 x 15 buttons in 16
// colours, and one of the debug toolbar's in the same size and colours.
#pragma once

#include <QImage>

constexpr int TOOLBAR_BUTTON_WIDTH = 16;
constexpr int TOOLBAR_BUTTON_HEIGHT = 15;
// New, Open, Save, Cut, Copy, Paste, Print, About, Power, Reset, Terminal: the toolbar's buttons without
// its separators, in the same order.
constexpr int TOOLBAR_PICTURE_COUNT = 11;

// The whole bitmap, transparent where no button picture paints.
QImage ToolbarBitmap();
// The picture of button `index` (0 to 10) cut from the bitmap.
QImage ToolbarPicture(const QImage& bitmap, int index);

// The debug toolbar's pictures in its bitmap's order; its Reset button shows the main toolbar's Reset.
enum class DebugPicture
{
    Pause,
    Continue,
    Step,
    StepOver,
    StepOut,
    Breakpoint,
    StepBack,
};
constexpr int DEBUG_PICTURE_COUNT = 7;

QImage DebugToolbarBitmap();
QImage DebugToolbarPicture(const QImage& bitmap, DebugPicture picture);
