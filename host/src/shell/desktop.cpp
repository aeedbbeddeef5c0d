#include "desktop.h"

#include <gio/gio.h>
#include <spawn.h>
#include <sys/wait.h>

#include <thread>
#include <vector>

#include "fs_paths.h"
#include "gobj.h"
#include "os_text.h"

extern char** environ;

namespace korvu::shell {

namespace {

// Starts the program found on PATH with `args`; 0 or the errno of the failure.
// A detached thread reaps it so no zombie is left behind.
int spawnDetached(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int err = ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  if (err) return err;
  std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
  return 0;
}

Result<Done> openWithDesktop(const std::string& path) {
  int err = spawnDetached({"gio", "open", path});
  if (err == ENOENT) err = spawnDetached({"xdg-open", path});
  if (err) return fail(osReason(err));
  return Done{};
}

void showItemsAnswered(GObject* source, GAsyncResult* result, gpointer data) {
  GChars folder(static_cast<gchar*>(data));
  GError* raw = nullptr;
  GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw));
  GErrorPtr error(raw);
  if (error) (void)openWithDesktop(folder.get());  // no file manager on the bus: open the folder instead
}

}  // namespace

UserFolders desktopUserFolders() {
  UserFolders folders;
  if (const char* home = g_get_home_dir(); home && *home) folders.home = home;
  if (const char* docs = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS); docs && *docs) folders.documents = docs;
  if (const char* config = g_get_user_config_dir(); config && *config) folders.configBase = config;
  return folders;
}

Result<Done> DesktopLauncher::open(const std::string& path) { return openWithDesktop(path); }

Result<Done> DesktopLauncher::reveal(const std::string& path) {
  const std::string folder = parentOf(path).value_or(path);
  auto bus = GRef<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus) return openWithDesktop(folder.empty() ? path : folder);
  GChars uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  if (!uri) return openWithDesktop(folder);
  const gchar* uris[] = {uri.get(), nullptr};
  // The answer arrives on the main loop; the command does not wait for it.
  g_dbus_connection_call(bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, showItemsAnswered, g_strdup(folder.c_str()));
  return Done{};
}

}  // namespace korvu::shell
