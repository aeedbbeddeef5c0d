// Events from the host to the page. The page defines one function,
// globalThis.__korvuHostEvent(kind, detail); the host calls it by running a
// script. Until the page has defined it, events are dropped.
//
//   kind      detail       when
//   "hover"   true/false   files dragged over the window / dragged away (and before a drop)
//   "drop"    string[]     files dropped on the window (after hover false)
//   "focus"   null         the window gained the focus
//   "hide"    null         the window was hidden or minimised
//   "close"   null         the user asked to close: flush the pending save, then
//                          call the bridge command close_ready
//   "build_step" {id, step} a step text of the sheet build `id` (build_sheet), in order
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

namespace korvu::shell {

// The script that delivers one event; `detailJson` is a JSON value.
std::string eventScript(std::string_view kind, std::string_view detailJson);

void sendPageEvent(WebKitWebView* view, std::string_view kind, std::string_view detailJson = "null");

// Delivers the event and reports whether the page had a dispatcher to take it.
void sendPageEventChecked(WebKitWebView* view, std::string_view kind, void (*done)(bool delivered, gpointer),
                          gpointer data);

}  // namespace korvu::shell
