#include "page_events.h"

#include "compat.h"

namespace korvu::shell {

std::string eventScript(std::string_view kind, std::string_view detailJson) {
  // The kind is one of the fixed names above; the detail is JSON made by the
  // host, so both are safe to splice into the script.
  return "(() => { const f = globalThis.__korvuHostEvent; if (typeof f !== 'function') return false;"
         " try { f('" +
         std::string(kind) + "', " + std::string(detailJson) +
         "); } catch (e) { console.error(e); }"
         " return true; })()";
}

void sendPageEvent(WebKitWebView* view, std::string_view kind, std::string_view detailJson) {
  compat::runScript(view, eventScript(kind, detailJson).c_str());
}

void sendPageEventChecked(WebKitWebView* view, std::string_view kind, void (*done)(bool, gpointer), gpointer data) {
  compat::runScriptForFlag(view, eventScript(kind, "null").c_str(), done, data);
}

}  // namespace korvu::shell
