// The window's icon, a resource of quillmate.exe: the resource script that carries it and the
// window class that loads it both take its number from here, so this stays a macro the
// resource compiler can read.
#pragma once

#define QUILLMATE_WINDOW_ICON 1
