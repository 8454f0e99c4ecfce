// The window's connection to the window system. When it breaks (the X server ended or
// the link to a remote display failed), Xlib ends the whole process by default, and the
// reader's session would be lost with it: its settings unwritten, its history files left
// behind. Watched, the broken connection is only noted, the window stops drawing, and the
// window host asks the program to end as after a confirmed quit.
#pragma once

#include <SDL.h>

namespace host {

// Watches the connection of `window` when it is one to an X server; elsewhere nothing.
void watchWindowConnection(SDL_Window* window);
// True once the connection has broken.
bool windowConnectionLost();

// Whether the window system lets OpenGL draw on the graphics card. An X server without
// direct rendering (Xvfb, a remote display, a virtual machine without 3D) leaves OpenGL
// drawing in software on the processor, like SDL's own software renderer, but it is slower
// to start by some 70 ms. Elsewhere than on X the answer is yes.
bool directRenderingOffered(SDL_Window* window);

}  // namespace host
