// korvu: the desktop shell. One GTK window holding a WebKitGTK view of the
// interface that is built into the program and served under korvu://localhost/.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

#include "embedded.h"

namespace {

constexpr const char* kTitle = "Korvu \u2014 DTF Gang Sheets";
constexpr const char* kOrigin = "korvu://localhost";
// Nothing is fetched from the network; WebAssembly needs 'wasm-unsafe-eval'.
constexpr const char* kPolicy =
    "default-src 'self'; connect-src 'self' ipc: korvu://localhost; "
    "img-src 'self' blob: data:; style-src 'self' 'unsafe-inline'; "
    "script-src 'self' 'wasm-unsafe-eval'; worker-src 'self'";

void respond(WebKitURISchemeRequest* request, int status, const char* type, std::string body) {
  auto* bytes = g_bytes_new(body.data(), body.size());
  auto* stream = g_memory_input_stream_new_from_bytes(bytes);
  auto* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, type);
  auto* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type);
  soup_message_headers_append(headers, "Content-Security-Policy", kPolicy);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void serveScheme(WebKitURISchemeRequest* request, gpointer) {
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  if (uri.rfind(std::string(kOrigin) + "/", 0) != 0) {
    respond(request, 403, "text/plain; charset=utf-8", "unknown host");
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  const korvu::EmbeddedFile* file = korvu::findEmbedded(path ? path : "/");
  if (!file) {
    respond(request, 404, "text/plain; charset=utf-8", "not found");
    return;
  }
  auto body = korvu::unpackEmbedded(*file);
  if (!body) {
    respond(request, 500, "text/plain; charset=utf-8", "damaged embedded file");
    return;
  }
  respond(request, 200, file->contentType, std::move(*body));
}

void activate(GtkApplication* app, gpointer) {
  auto* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "korvu", serveScheme, nullptr, nullptr);
  auto* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "korvu");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "korvu");

  auto* window = gtk_application_window_new(app);
  gtk_window_set_title(GTK_WINDOW(window), kTitle);
  gtk_window_set_default_size(GTK_WINDOW(window), 1440, 920);
  GdkGeometry geometry{};
  geometry.min_width = 900;
  geometry.min_height = 600;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &geometry, GDK_HINT_MIN_SIZE);

  auto* view = webkit_web_view_new_with_context(context);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "korvu://localhost/index.html");
  gtk_widget_show_all(window);
  gtk_window_present(GTK_WINDOW(window));
}

}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    std::fputs("error while running the app: cannot open the display\n", stderr);
    return 1;
  }
  auto* app = gtk_application_new("com.korvu.gangsheet", G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app, "activate", G_CALLBACK(activate), nullptr);
  const int status = g_application_run(G_APPLICATION(app), 0, nullptr);
  g_object_unref(app);
  return status;
}
