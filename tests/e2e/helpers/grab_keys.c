/* Holds a key combination the way another program's global shortcut does: a passive grab on
 * the root window.
 *   grab_keys KEYSYM MODIFIER...      e.g. grab_keys space super shift
 * MODIFIERs are shift, control, alt (Mod1) and super (Mod4). Prints "grabbed" once the X server
 * has accepted the grab, or "taken" and exits 2 when another program holds the combination;
 * keeps the grab until its standard input closes. */
#include <X11/Xlib.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static int refused;

static int on_error(Display* dpy, XErrorEvent* error) {
  (void)dpy;
  refused = error->error_code;
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: grab_keys KEYSYM MODIFIER...\n");
    return 1;
  }
  unsigned modifiers = 0;
  for (int i = 2; i < argc; ++i) {
    if (strcmp(argv[i], "shift") == 0) {
      modifiers |= ShiftMask;
    } else if (strcmp(argv[i], "control") == 0) {
      modifiers |= ControlMask;
    } else if (strcmp(argv[i], "alt") == 0) {
      modifiers |= Mod1Mask;
    } else if (strcmp(argv[i], "super") == 0) {
      modifiers |= Mod4Mask;
    } else {
      fprintf(stderr, "grab_keys: unknown modifier %s\n", argv[i]);
      return 1;
    }
  }
  Display* dpy = XOpenDisplay(NULL);
  if (dpy == NULL) {
    fprintf(stderr, "grab_keys: cannot open the display\n");
    return 1;
  }
  KeyCode code = XKeysymToKeycode(dpy, XStringToKeysym(argv[1]));
  if (code == 0) {
    fprintf(stderr, "grab_keys: no key for %s\n", argv[1]);
    return 1;
  }
  XSetErrorHandler(on_error);
  XGrabKey(dpy, code, modifiers, DefaultRootWindow(dpy), False, GrabModeAsync, GrabModeAsync);
  XSync(dpy, False);
  if (refused) {
    printf("taken\n");
    return 2;
  }
  printf("grabbed\n");
  fflush(stdout);
  char buffer[256];
  while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
  }
  return 0;
}
