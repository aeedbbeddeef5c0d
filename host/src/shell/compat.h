// Every difference between the GTK 3 and WebKitGTK versions the shell builds
// against, in one place. The shell needs WebKitGTK 4.1 at 2.40 or later (the
// bridge reads request bodies, which older versions do not hand over).
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#if !WEBKIT_CHECK_VERSION(2, 40, 0)
#error "Korvu's bridge needs WebKitGTK 2.40 or later (webkit_uri_scheme_request_get_http_body)"
#endif

namespace korvu::shell::compat {

// Runs a script in the page, not waiting for (or looking at) its result.
inline void runScript(WebKitWebView* view, const char* script) {
  webkit_web_view_evaluate_javascript(view, script, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Runs a script and hands its result, as a boolean, to `done` (false when the
// script failed).
inline void runScriptForFlag(WebKitWebView* view, const char* script, void (*done)(bool, gpointer), gpointer data) {
  struct Pending {
    void (*done)(bool, gpointer);
    gpointer data;
  };
  webkit_web_view_evaluate_javascript(
      view, script, -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer user) {
        auto* pending = static_cast<Pending*>(user);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        const bool flag = value && jsc_value_to_boolean(value);
        if (value) g_object_unref(value);
        if (error) g_error_free(error);
        pending->done(flag, pending->data);
        delete pending;
      },
      new Pending{done, data});
}

// The desktop's own file dialog (a portal dialog where one is running).
inline GtkFileChooserNative* newFileChooser(GtkWindow* parent, const char* title, GtkFileChooserAction action) {
  return gtk_file_chooser_native_new(title, parent, action, nullptr, nullptr);
}

}  // namespace korvu::shell::compat
