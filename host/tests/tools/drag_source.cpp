// korvu_drag_source: a stand-in for a file manager in desktop tests. It shows a
// small window offering the given files as a drag (text/uri-list), then drives
// the real pointer with XTest: press on itself, move to (x, y) on the screen,
// release there. Usage: korvu_drag_source X Y FILE...
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Drag {
  int x = 0, y = 0;
  std::vector<std::string> uris;
  GtkWidget* window = nullptr;
  int step = 0;
};

// Generous pauses (ticks of 50 ms): a busy machine must still answer every step
// of the drag before the next one.
constexpr int kSourceX = 20, kSourceY = 930, kSize = 80, kMoves = 20, kHover = 20, kAfter = 40;

void onDataGet(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer user) {
  auto& drag = *static_cast<Drag*>(user);
  std::vector<gchar*> uris;
  for (auto& u : drag.uris) uris.push_back(u.data());
  uris.push_back(nullptr);
  gtk_selection_data_set_uris(data, uris.data());
}

// One pointer action per tick, so both programs see every event in turn.
gboolean tick(gpointer user) {
  auto& drag = *static_cast<Drag*>(user);
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  const int fromX = kSourceX + kSize / 2, fromY = kSourceY + kSize / 2;
  const int s = drag.step++;
  if (s == 0) {
    XTestFakeMotionEvent(display, -1, fromX, fromY, CurrentTime);
  } else if (s == 1) {
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
  } else if (s < 2 + kMoves) {
    const int i = s - 1;
    XTestFakeMotionEvent(display, -1, fromX + (drag.x - fromX) * i / kMoves, fromY + (drag.y - fromY) * i / kMoves,
                         CurrentTime);
  } else if (s < 2 + kMoves + kHover) {
    XTestFakeMotionEvent(display, -1, drag.x + (s % 2), drag.y, CurrentTime);  // hover a while
  } else if (s == 2 + kMoves + kHover) {
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
  } else if (s > 2 + kMoves + kHover + kAfter) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }
  XFlush(display);
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc < 4) return 2;
  Drag drag;
  drag.x = std::atoi(argv[1]);
  drag.y = std::atoi(argv[2]);
  for (int i = 3; i < argc; ++i) {
    gchar* uri = g_filename_to_uri(argv[i], nullptr, nullptr);
    drag.uris.emplace_back(uri);
    g_free(uri);
  }
  drag.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(drag.window), "drag source");
  gtk_window_set_default_size(GTK_WINDOW(drag.window), kSize, kSize);
  gtk_window_move(GTK_WINDOW(drag.window), kSourceX, kSourceY);
  GtkTargetEntry target{const_cast<gchar*>("text/uri-list"), 0, 0};
  gtk_drag_source_set(drag.window, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
  g_signal_connect(drag.window, "drag-data-get", G_CALLBACK(onDataGet), &drag);
  gtk_widget_show_all(drag.window);
  g_timeout_add(
      500,
      [](gpointer d) {
        g_timeout_add(50, tick, d);
        return G_SOURCE_REMOVE;
      },
      &drag);
  gtk_main();
  return 0;
}
