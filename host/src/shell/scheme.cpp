#include "scheme.h"

#include <optional>

#include "bridge.h"
#include "embedded.h"
#include "gobj.h"
#include "thumb_files.h"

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

// A thumbnail read on a GLib worker thread; the answer goes out on the main
// loop, where the request is released too.
struct ThumbRead {
  GRef<WebKitURISchemeRequest> request;
  std::string library;
  ThumbName name;
  std::optional<Result<std::string>> bytes;
};

void thumbRead(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* job = static_cast<ThumbRead*>(data);
  job->bytes = readThumb(job->library, job->name);
  g_task_return_boolean(task, TRUE);
}

void thumbAnswer(GObject*, GAsyncResult* result, gpointer) {
  auto* job = static_cast<ThumbRead*>(g_task_get_task_data(G_TASK(result)));
  const GRef<WebKitURISchemeRequest> request = std::move(job->request);
  auto& bytes = *job->bytes;
  if (bytes) respond(request.get(), 200, "image/png", std::move(*bytes));
  else respond(request.get(), 404, kText, std::string(bytes.error()));
}

// `uri` as the page sent it. Its path is taken from the address itself, still
// percent-encoded, so an encoded "/" inside a name stays inside that name
// (and is then refused).
void serveThumb(WebKitURISchemeRequest* request, const std::string& uri, const std::string& library) {
  std::string_view rest = std::string_view(uri).substr(std::string_view(kThumbsBase).size());
  rest = rest.substr(0, rest.find_first_of("?#"));
  auto name = parseThumbAddress(rest);
  if (!name || library.empty()) {
    respond(request, 404, kText, "Not found");
    return;
  }
  auto* job = new ThumbRead{GRef<WebKitURISchemeRequest>::retain(request), library, std::move(*name), std::nullopt};
  auto task = GRef<GTask>::adopt(g_task_new(nullptr, nullptr, thumbAnswer, nullptr));
  g_task_set_task_data(task.get(), job, [](gpointer p) { delete static_cast<ThumbRead*>(p); });
  g_task_run_in_thread(task.get(), thumbRead);
}

void serveScheme(WebKitURISchemeRequest* request, gpointer data) {
  auto& bridge = *static_cast<Bridge*>(data);
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  if (uri.rfind(std::string(kOrigin) + "/", 0) != 0) {
    respond(request, 403, kText, "Unknown host");
    return;
  }
  const char* rawPath = webkit_uri_scheme_request_get_path(request);
  const std::string_view path = rawPath ? rawPath : "/";
  if (uri.rfind(kThumbsBase, 0) == 0) {
    serveThumb(request, uri, bridge.thumbLibrary());
    return;
  }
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
