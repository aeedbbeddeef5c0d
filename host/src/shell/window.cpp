/*
 * Builds the application's top-level GTK window around a WebKit view, passes window events on to
 * the page and runs the close handshake. A close request moves `closing_` from No to AskingPage
 * and starts a timer; the page's answer, a failed delivery or the timer then leads to finishClose,
 * which destroys the window, and onDestroy clears both pointers and ends the main loop. The
 * callbacks get the MainWindow as a raw pointer, so the destructor removes the timer and
 * disconnects the handlers before the object goes.
 */
#include "window.h"

#include <string_view>

#include "bridge.h"
#include "embedded.h"
#include "gobj.h"
#include "page_events.h"
#include "scheme.h"

namespace korvu::shell {

namespace {

constexpr const char* kTitle = "Korvu \u2014 DTF Gang Sheets";
constexpr int kWidth = 1440, kHeight = 920, kMinWidth = 900, kMinHeight = 600;
constexpr guint kCloseWaitMs = 2000;

// The page's canvases are the sheet previews: bands a few hundred rows tall,
// each redrawn from dozens of thumbnails on every edit. Drawing them through
// the GPU path costs an upload and a readback per band, and on machines
// without a graphics driver (a remote desktop, a virtual machine) that path is
// emulated on the processor at several times the cost of drawing directly, so
// canvases are drawn by the processor. Everything else on the page still
// composites as WebKit chooses.
void drawCanvasesInMemory(WebKitSettings* settings) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); i++) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    // Looked up by identifier at run time; if the list has no such entry, the settings keep their
    // defaults.
    if (std::string_view(webkit_feature_get_identifier(feature)) == "CanvasUsesAcceleratedDrawing")
      webkit_settings_set_feature_enabled(settings, feature, FALSE);
  }
  webkit_feature_list_unref(features);
}

// The returned view carries a floating reference, which the container it is added to takes over.
// The context, content manager and automation flag are construct-only properties, so they have to
// be given to g_object_new and can't be set later.
WebKitWebView* newView(WebKitWebContext* context, bool automation) {
  auto manager = GRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  // Injected at document start, so the bridge exists before the page's own scripts run, and only
  // in the top frame.
  WebKitUserScript* script = webkit_user_script_new(bridgeScript(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager.get(), script);
  webkit_user_script_unref(script);
  auto settings = GRef<WebKitSettings>::adopt(webkit_settings_new());
  drawCanvasesInMemory(settings.get());
  return WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                      manager.get(), "settings", settings.get(), "is-controlled-by-automation",
                                      automation ? TRUE : FALSE, nullptr));
}

}  // namespace

MainWindow::MainWindow(WebKitWebContext* context, const WindowOptions& options) {
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, kTitle);
  gtk_window_set_role(window_, "main");
  gtk_window_set_default_size(window_, kWidth, kHeight);
  GdkGeometry geometry{};
  geometry.min_width = kMinWidth;
  geometry.min_height = kMinHeight;
  gtk_window_set_geometry_hints(window_, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(window_, TRUE);
  setIcon();

  view_ = newView(context, options.automation);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  drops_ = std::make_unique<FileDrops>(view_);
  dialogs_ = std::make_unique<Dialogs>(window_);

  g_signal_connect(window_, "delete-event", G_CALLBACK(onDeleteEvent), this);
  g_signal_connect(window_, "notify::is-active", G_CALLBACK(onActive), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(onWindowState), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(onDestroy), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(onPolicy), this);
  g_signal_connect(view_, "close", G_CALLBACK(onPageClose), this);

  // Loaded last, with the handlers connected, so the first navigation already goes through
  // onPolicy. The korvu scheme has to be registered on the context by then.
  webkit_web_view_load_uri(view_, kStartPage);
}

// If the window is still there, its handlers are disconnected before it is destroyed, so onDestroy
// doesn't run and the main loop isn't told to quit. A null `window_` means onDestroy has already
// run.
MainWindow::~MainWindow() {
  if (closeTimer_) g_source_remove(closeTimer_);
  if (window_) {
    g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(GTK_WIDGET(window_));
  }
}

void MainWindow::onDestroy(GtkWidget*, gpointer data) {
  auto& self = *static_cast<MainWindow*>(data);
  self.window_ = nullptr;
  self.view_ = nullptr;
  gtk_main_quit();
}

void MainWindow::show() {
  gtk_widget_show_all(GTK_WIDGET(window_));
  gtk_window_present(window_);
}

void MainWindow::setIcon() {
  const EmbeddedFile* file = findEmbedded("/assets/korvu-icon.png");
  if (!file) return;
  auto png = unpackEmbedded(*file);
  if (!png) return;
  auto loader = GRef<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
  const bool ok =
      gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(png->data()), png->size(), nullptr);
  // The loader must be closed even after a failed write, so close comes first in the condition.
  // The pixbuf belongs to the loader; the window takes its own reference.
  if (gdk_pixbuf_loader_close(loader.get(), nullptr) && ok)
    if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader.get())) gtk_window_set_icon(window_, icon);
}

// TRUE stops GTK from destroying the window by default. A second click while the page is being
// asked changes nothing: the event isn't sent again and the timer isn't restarted.
gboolean MainWindow::onDeleteEvent(GtkWidget*, GdkEvent*, gpointer data) {
  auto& self = *static_cast<MainWindow*>(data);
  if (self.closing_ == Closing::Done) return FALSE;
  if (self.closing_ == Closing::AskingPage) return TRUE;
  self.closing_ = Closing::AskingPage;
  self.closeTimer_ = g_timeout_add(kCloseWaitMs, onCloseTimeout, &self);
  sendPageEventChecked(self.view_, "close", onCloseDelivered, &self);
  return TRUE;
}

void MainWindow::onCloseDelivered(bool delivered, gpointer data) {
  auto& self = *static_cast<MainWindow*>(data);
  // The timer or closeReady may have finished the close before this result arrives. When the event
  // was delivered, the wait simply goes on.
  if (!delivered && self.closing_ == Closing::AskingPage) self.finishClose();
}

gboolean MainWindow::onCloseTimeout(gpointer data) {
  auto& self = *static_cast<MainWindow*>(data);
  // Cleared first so finishClose doesn't remove the source that is running now; G_SOURCE_REMOVE
  // does that.
  self.closeTimer_ = 0;
  self.finishClose();
  return G_SOURCE_REMOVE;
}

void MainWindow::closeReady() {
  if (closing_ == Closing::AskingPage) finishClose();
}

void MainWindow::finishClose() {
  if (closing_ == Closing::Done) return;
  closing_ = Closing::Done;
  if (closeTimer_) g_source_remove(closeTimer_);
  closeTimer_ = 0;
  gtk_widget_destroy(GTK_WIDGET(window_));  // onDestroy ends the main loop
}

void MainWindow::onActive(GObject*, GParamSpec*, gpointer data) {
  auto& self = *static_cast<MainWindow*>(data);
  if (gtk_window_is_active(self.window_)) sendPageEvent(self.view_, "focus");
}

gboolean MainWindow::onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto& self = *static_cast<MainWindow*>(data);
  // Both masks are needed: a window that stays iconified while another state bit changes sends no
  // second "hide".
  const bool nowHidden =
      (event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) && (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED);
  if (nowHidden) sendPageEvent(self.view_, "hide");
  return FALSE;
}

// The view only ever shows the embedded interface: links elsewhere, dropped
// files and new windows go nowhere.
gboolean MainWindow::onPolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  // Response decisions aren't navigation decisions, so the cast below would not hold for them;
  // FALSE leaves them to WebKit.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string_view target = uri ? uri : "";
  const std::string origin = std::string(kOrigin) + "/";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && target.substr(0, origin.size()) == origin) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// window.close() from the page, or a WebDriver "close window": the same as the
// window's close button.
void MainWindow::onPageClose(WebKitWebView*, gpointer data) {
  auto& self = *static_cast<MainWindow*>(data);
  onDeleteEvent(GTK_WIDGET(self.window_), nullptr, &self);
}

}  // namespace korvu::shell
