// korvu: the desktop shell. One GTK window holding a WebKitGTK view of the
// interface that is built into the program and served under korvu://localhost/,
// with the command bridge, native dialogs and file drops. Takes no options.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>

#include "automation.h"
#include "bridge.h"
#include "desktop.h"
#include "gobj.h"
#include "page_events.h"
#include "scheme.h"
#include "window.h"

using namespace korvu;
using namespace korvu::shell;

int main() {
  g_set_prgname("korvu");
  g_set_application_name("Korvu");
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fputs("error while running the app: cannot open the display\n", stderr);
    return 1;
  }
  // Nothing the web view keeps (caches, storage) outlives the program: the
  // interface keeps its own files through the bridge.
  auto context = GRef<WebKitWebContext>::adopt(webkit_web_context_new_ephemeral());
  if (!context) {
    std::fputs("error while running the app: cannot create the web view\n", stderr);
    return 1;
  }
  DesktopLauncher launcher;
  Bridge bridge(launcher, desktopUserFolders);
  registerScheme(context.get(), bridge);

  const bool automation = automationRequested();
  MainWindow window(context.get(), WindowOptions{automation});
  bridge.setShellCommands(ShellCommands{
      [&](const PickFolder& pick, ShellReply reply) { window.dialogs().pickFolder(pick, std::move(reply)); },
      [&](ShellReply reply) { window.dialogs().pickPngs(std::move(reply)); },
      [&] { window.closeReady(); },
  });
  bridge.setPageEvents(
      [&](const std::string& kind, const std::string& detail) { sendPageEvent(window.view(), kind, detail); });
  if (automation) allowAutomation(context.get(), window.view());
  window.show();
  gtk_main();
  return 0;
}
