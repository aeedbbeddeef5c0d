// The native file dialogs: the folder picker and the multi-file PNG picker.
// One dialog at a time; each answers through its reply when it closes.
#pragma once

#include <gtk/gtk.h>

#include "bridge.h"
#include "gobj.h"

namespace korvu::shell {

class Dialogs {
 public:
  explicit Dialogs(GtkWindow* parent) : parent_(parent) {}
  Dialogs(const Dialogs&) = delete;
  Dialogs& operator=(const Dialogs&) = delete;

  // Answers the chosen folder's path, or null when cancelled.
  void pickFolder(const PickFolder& pick, ShellReply reply);
  // Answers the list of chosen paths ([] when cancelled).
  void pickPngs(ShellReply reply);

 private:
  bool busy(const ShellReply& reply);
  void show(GtkFileChooserNative* chooser, bool many, ShellReply reply);
  static void onResponse(GtkNativeDialog* dialog, gint response, gpointer self);

  GtkWindow* parent_;
  GRef<GtkFileChooserNative> open_;
  bool many_ = false;
  ShellReply reply_;
};

}  // namespace korvu::shell
