// Test tool for another program's window.
//
//   window-tool close <window id>        asks it to close the way a window manager does, with
//                                        a WM_DELETE_WINDOW message (xdotool's windowclose
//                                        destroys the window instead)
//   window-tool shot <window id> <png>   writes what the window shows as a PNG
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

static int close_window(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
  return 0;
}

static int shoot(GdkDisplay* display, Window window, const char* file) {
  GdkWindow* foreign = gdk_x11_window_foreign_new_for_display(display, window);
  if (!foreign) {
    std::fprintf(stderr, "window-tool: no window 0x%lx\n", window);
    return 1;
  }
  const int w = gdk_window_get_width(foreign), h = gdk_window_get_height(foreign);
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(foreign, 0, 0, w, h);
  GError* error = nullptr;
  if (!pixbuf || !gdk_pixbuf_save(pixbuf, file, "png", &error, nullptr)) {
    std::fprintf(stderr, "window-tool: %s\n", error ? error->message : "cannot read the window");
    return 1;
  }
  g_object_unref(pixbuf);
  g_object_unref(foreign);
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 3 || (std::strcmp(argv[1], "shot") == 0 && argc != 4)) {
    std::fprintf(stderr, "usage: window-tool close <id> | window-tool shot <id> <file.png>\n");
    return 2;
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "window-tool: cannot open display\n");
    return 1;
  }
  GdkDisplay* display = gdk_display_get_default();
  const Window window = std::strtoul(argv[2], nullptr, 0);
  if (std::strcmp(argv[1], "close") == 0) return close_window(GDK_DISPLAY_XDISPLAY(display), window);
  if (std::strcmp(argv[1], "shot") == 0) return shoot(display, window, argv[3]);
  std::fprintf(stderr, "window-tool: unknown command %s\n", argv[1]);
  return 2;
}
