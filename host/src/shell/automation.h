// End-to-end tests drive the real window through WebKitWebDriver, which starts
// the program with WebKit's own WEBKIT_INSPECTOR_SERVER variable set. Only then
// is automation allowed, and a session gets the one web view; otherwise nothing
// changes.
#pragma once

#include <webkit2/webkit2.h>

namespace korvu::shell {

bool automationRequested();

// Allows automation on the context; each session is handed `view`, which must
// have been created with is-controlled-by-automation.
void allowAutomation(WebKitWebContext* context, WebKitWebView* view);

}  // namespace korvu::shell
