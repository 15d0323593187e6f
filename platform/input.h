// Mouse message key flags as the window hands them to mouse handlers.
#pragma once

constexpr unsigned MK_LBUTTON = 0x0001;
