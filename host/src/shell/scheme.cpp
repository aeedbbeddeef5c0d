#include "scheme.h"

#include "bridge.h"
#include "embedded.h"
#include "gobj.h"

namespace korvu::shell {

namespace {

// Nothing is fetched from the network. WebAssembly needs 'wasm-unsafe-eval';
// the bridge's own start-up script is injected by the web view, outside the policy.
constexpr const char* kPolicy =
    "default-src 'self'; connect-src 'self' ipc: korvu://localhost; "
    "img-src 'self' blob: data:; style-src 'self' 'unsafe-inline'; "
    "script-src 'self' 'wasm-unsafe-eval'; worker-src 'self'";

constexpr const char* kText = "text/plain; charset=utf-8";
constexpr std::string_view kIpcPrefix = "/ipc/";

void serveScheme(WebKitURISchemeRequest* request, gpointer data) {
  auto& bridge = *static_cast<Bridge*>(data);
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  if (uri.rfind(std::string(kOrigin) + "/", 0) != 0) {
    respond(request, 403, kText, "Unknown host");
    return;
  }
  const char* rawPath = webkit_uri_scheme_request_get_path(request);
  const std::string_view path = rawPath ? rawPath : "/";
  if (path.substr(0, kIpcPrefix.size()) == kIpcPrefix) {
    bridge.handle(request, path.substr(kIpcPrefix.size()));
    return;
  }
  const EmbeddedFile* file = findEmbedded(path);
  if (!file) {
    respond(request, 404, kText, "Not found");
    return;
  }
  auto body = unpackEmbedded(*file);
  if (!body) {
    respond(request, 500, kText, "Damaged embedded file");
    return;
  }
  respond(request, 200, file->contentType, std::move(*body));
}

}  // namespace

void respond(WebKitURISchemeRequest* request, int status, const char* contentType, std::string&& body) {
  const auto size = static_cast<gint64>(body.size());
  GBytesPtr bytes = bytesOf(std::move(body));
  auto stream = GRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto response = GRef<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), contentType);
  // The content type must also travel as a header: fetch and WebAssembly's
  // streaming compile read it from there.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", contentType);
  soup_message_headers_append(headers, "Content-Security-Policy", kPolicy);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void registerScheme(WebKitWebContext* context, Bridge& bridge) {
  webkit_web_context_register_uri_scheme(context, "korvu", serveScheme, &bridge, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "korvu");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "korvu");
}

}  // namespace korvu::shell
