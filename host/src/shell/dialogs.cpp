/*
 * Runs one native file chooser at a time and turns the user's choice into JSON text for the
 * waiting reply. Both pickers refuse while a dialog is open, then build a chooser and pass it to
 * show, which stores it with the mode and the reply and does not wait. The answer comes later
 * through onResponse, which gives up the chooser and the reply before calling that reply.
 */
#include "dialogs.h"

#include <nlohmann/json.hpp>

#include "compat.h"
#include "os_text.h"

namespace korvu::shell {

namespace {

std::string toJson(const nlohmann::json& value) {
  // Invalid UTF-8 becomes replacement characters here, where the default handler would throw.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

// True means the reply has already been given the failure, so the caller must return without
// opening anything.
bool Dialogs::busy(const ShellReply& reply) {
  if (!open_) return false;
  reply(fail("A file dialog is already open"));
  return true;
}

void Dialogs::pickFolder(const PickFolder& pick, ShellReply reply) {
  if (busy(reply)) return;
  auto* chooser = compat::newFileChooser(parent_, pick.title.c_str(), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), FALSE);
  if (!pick.start.empty()) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), pick.start.c_str());
  show(chooser, false, std::move(reply));
}

void Dialogs::pickPngs(ShellReply reply) {
  if (busy(reply)) return;
  auto* chooser = compat::newFileChooser(parent_, "Add PNG designs", GTK_FILE_CHOOSER_ACTION_OPEN);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), TRUE);
  GtkFileFilter* filter = gtk_file_filter_new();  // floating; the chooser takes it
  gtk_file_filter_set_name(filter, "PNG images");
  gtk_file_filter_add_pattern(filter, "*.png");
  gtk_file_filter_add_pattern(filter, "*.PNG");
  gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
  show(chooser, true, std::move(reply));
}

void Dialogs::show(GtkFileChooserNative* chooser, bool many, ShellReply reply) {
  // Takes over the caller's reference; a non-null open_ is what busy() tests.
  open_ = GRef<GtkFileChooserNative>::adopt(chooser);
  many_ = many;
  reply_ = std::move(reply);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  g_signal_connect(chooser, "response", G_CALLBACK(onResponse), this);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

void Dialogs::onResponse(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto& self = *static_cast<Dialogs*>(data);
  // Any response but accept leaves this as it is: [] for many, null for a single pick.
  nlohmann::json answer = self.many_ ? nlohmann::json::array() : nlohmann::json(nullptr);
  if (response == GTK_RESPONSE_ACCEPT) {
    GPathList chosen(gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog)));
    for (GSList* item = chosen.get(); item; item = item->next) {
      std::string path = lossyUtf8(static_cast<const char*>(item->data));
      if (!self.many_) {
        answer = path;
        break;
      }
      answer.push_back(std::move(path));
    }
  }
  // Let go of the dialog first, since the reply may open the next one; its
  // last reference goes once this signal handler has returned.
  ShellReply reply = std::move(self.reply_);
  self.reply_ = nullptr;
  // release() empties open_ at once, so busy() lets a new dialog through even before this idle
  // source runs.
  g_idle_add(
      [](gpointer p) {
        g_object_unref(p);
        return G_SOURCE_REMOVE;
      },
      self.open_.release());
  reply(toJson(answer));
}

}  // namespace korvu::shell
