/* Says whether the X pointer is visible where it now stands: prints
   "pointer shown" when the cursor image there has any pixel that is not
   fully transparent, and "pointer hidden" when it has none.  The window
   tests move the pointer over the show's window and ask. */
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <stdio.h>

int main(void) {
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fputs("cursor_probe: no display\n", stderr);
    return 2;
  }
  int event = 0, error = 0;
  if (!XFixesQueryExtension(display, &event, &error)) {
    fputs("cursor_probe: the X server has no XFIXES\n", stderr);
    return 2;
  }
  XFixesCursorImage* cursor = XFixesGetCursorImage(display);
  if (!cursor) return 2;
  int shown = 0;
  for (int i = 0; i < cursor->width * cursor->height; ++i) shown |= (cursor->pixels[i] >> 24) != 0;
  puts(shown ? "pointer shown" : "pointer hidden");
  XFree(cursor);
  XCloseDisplay(display);
  return 0;
}
