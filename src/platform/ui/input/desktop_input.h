#pragma once

// Installs on the application every desktop form of the client's touch
// gestures: back keys and button, refresh keys, menus at the pointer and
// scrolling by key and wheel; and Enter on a focused button presses it.
// Call once, after the application object exists.
void installDesktopInput();
