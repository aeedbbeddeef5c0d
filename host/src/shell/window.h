// The one window, `main`: its settings, the web view showing the interface,
// and the window events the page hears about (focus, hide, close).
//
// Closing asks the page first ("close" event) and waits, at most about two
// seconds, for close_ready, so the page can flush its pending sheet save; a page
// without a dispatcher closes at once.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>

#include "dialogs.h"
#include "drops.h"

namespace korvu::shell {

struct WindowOptions {
  bool automation = false;  // the view is driven by WebDriver (end-to-end tests)
};

class MainWindow {
 public:
  MainWindow(WebKitWebContext* context, const WindowOptions& options);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  GtkWindow* window() const { return window_; }
  WebKitWebView* view() const { return view_; }
  Dialogs& dialogs() { return *dialogs_; }

  void show();
  // The page has flushed what it keeps; a pending close goes ahead.
  void closeReady();

 private:
  static gboolean onDeleteEvent(GtkWidget*, GdkEvent*, gpointer);
  static void onDestroy(GtkWidget*, gpointer);
  static void onActive(GObject*, GParamSpec*, gpointer);
  static gboolean onWindowState(GtkWidget*, GdkEventWindowState*, gpointer);
  static gboolean onPolicy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer);
  static void onPageClose(WebKitWebView*, gpointer);
  static void onCloseDelivered(bool delivered, gpointer);
  static gboolean onCloseTimeout(gpointer);
  void finishClose();
  void setIcon();

  GtkWindow* window_ = nullptr;    // owned by GTK's toplevel list until destroyed
  WebKitWebView* view_ = nullptr;  // owned by the window
  std::unique_ptr<FileDrops> drops_;
  std::unique_ptr<Dialogs> dialogs_;
  enum class Closing { No, AskingPage, Done } closing_ = Closing::No;
  guint closeTimer_ = 0;
};

}  // namespace korvu::shell
