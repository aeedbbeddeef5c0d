// Files dragged onto the window from outside reach the page as "hover" and
// "drop" events carrying their paths. The web view never sees such drags, so it
// can neither navigate to a dropped file nor open it; drags that start inside
// the page are left to the web view.
#pragma once

#include <webkit2/webkit2.h>

namespace korvu::shell {

class FileDrops {
 public:
  explicit FileDrops(WebKitWebView* view);
  FileDrops(const FileDrops&) = delete;
  FileDrops& operator=(const FileDrops&) = delete;

 private:
  static gboolean onMotion(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer);
  static void onLeave(GtkWidget*, GdkDragContext*, guint, gpointer);
  static gboolean onDrop(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer);
  static void onData(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData*, guint, guint, gpointer);
  void setHover(bool on);

  WebKitWebView* view_;
  bool hovering_ = false;
  bool awaitingData_ = false;
};

}  // namespace korvu::shell
