#include "drops.h"

#include <nlohmann/json.hpp>

#include "gobj.h"
#include "os_text.h"
#include "page_events.h"

namespace korvu::shell {

namespace {

GdkAtom uriList() { return gdk_atom_intern_static_string("text/uri-list"); }

// A drag from another program (not from inside the page) that carries files.
bool externalFileDrag(GdkDragContext* context) {
  if (gtk_drag_get_source_widget(context)) return false;
  for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next)
    if (GDK_POINTER_TO_ATOM(t->data) == uriList()) return true;
  return false;
}

}  // namespace

FileDrops::FileDrops(WebKitWebView* view) : view_(view) {
  // Connected before WebKit's own class handlers run; a handled signal stops there.
  g_signal_connect(view, "drag-motion", G_CALLBACK(onMotion), this);
  g_signal_connect(view, "drag-leave", G_CALLBACK(onLeave), this);
  g_signal_connect(view, "drag-drop", G_CALLBACK(onDrop), this);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(onData), this);
}

void FileDrops::setHover(bool on) {
  if (hovering_ == on) return;
  hovering_ = on;
  sendPageEvent(view_, "hover", on ? "true" : "false");
}

gboolean FileDrops::onMotion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer data) {
  if (!externalFileDrag(context)) return FALSE;
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  static_cast<FileDrops*>(data)->setHover(true);
  return TRUE;
}

void FileDrops::onLeave(GtkWidget* widget, GdkDragContext* context, guint, gpointer data) {
  if (!externalFileDrag(context)) return;
  // GTK also sends a leave just before a drop: the page then gets hover false
  // first and the paths right after, as it expects.
  static_cast<FileDrops*>(data)->setHover(false);
  g_signal_stop_emission_by_name(widget, "drag-leave");
}

gboolean FileDrops::onDrop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer data) {
  if (!externalFileDrag(context)) return FALSE;
  static_cast<FileDrops*>(data)->awaitingData_ = true;
  gtk_drag_get_data(widget, context, uriList(), time);
  return TRUE;
}

void FileDrops::onData(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* selection, guint,
                       guint time, gpointer data) {
  auto& self = *static_cast<FileDrops*>(data);
  if (!self.awaitingData_) return;
  self.awaitingData_ = false;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  nlohmann::json paths = nlohmann::json::array();
  GStrv uris(gtk_selection_data_get_uris(selection));
  for (gchar** uri = uris.get(); uri && *uri; ++uri) {
    GChars path(g_filename_from_uri(*uri, nullptr, nullptr));  // non-local addresses give none
    if (path) paths.push_back(lossyUtf8(path.get()));
  }
  gtk_drag_finish(context, TRUE, FALSE, time);
  self.setHover(false);
  sendPageEvent(self.view_, "drop", paths.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace korvu::shell
