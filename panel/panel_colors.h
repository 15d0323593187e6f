// The colours that the panel's widgets share: background, frames and captions.
#pragma once

#include "platform/dc.h"

constexpr COLORREF PANEL_BACKGROUND = RGB(0, 153, 204);
constexpr COLORREF PANEL_FRAME = RGB(255, 255, 0);
