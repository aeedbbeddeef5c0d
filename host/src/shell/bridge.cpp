#include "bridge.h"

#include <algorithm>
#include <cctype>

#include "compat.h"
#include "gobj.h"
#include "scheme.h"

namespace korvu::shell {

namespace {

constexpr const char* kText = "text/plain; charset=utf-8";
constexpr const char* kJson = "application/json";
constexpr const char* kBytes = "application/octet-stream";

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Headers and body as the page sent them. The body stream of a fetch is in
// memory already, so reading it here does not hold up the main loop.
Request readRequest(WebKitURISchemeRequest* request, std::string_view command) {
  Request out{std::string(command), {}, {}};
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    soup_message_headers_foreach(
        headers,
        [](const char* name, const char* value, gpointer data) {
          static_cast<Request*>(data)->headers.emplace_back(lower(name), value);
        },
        &out);
  }
  auto body = GRef<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
  if (body) {
    constexpr size_t kStep = size_t{1} << 20;
    for (;;) {
      const size_t at = out.body.size();
      out.body.resize(at + kStep);
      const gssize n = g_input_stream_read(body.get(), out.body.data() + at, kStep, nullptr, nullptr);
      out.body.resize(at + static_cast<size_t>(std::max<gssize>(n, 0)));
      if (n <= 0) break;
    }
  }
  return out;
}

// A command on its way to a worker and back. Created and destroyed on the
// main thread; the worker only fills in `answer`.
struct PendingCall {
  GRef<WebKitURISchemeRequest> request;
  std::optional<Result<Answer>> answer;
};

gboolean finishCall(gpointer data) {
  std::unique_ptr<PendingCall> call(static_cast<PendingCall*>(data));
  auto& answer = *call->answer;
  if (!answer) {
    respond(call->request.get(), 500, kText, std::string(answer.error()));
  } else {
    respond(call->request.get(), 200, answer->raw ? kBytes : kJson, std::move(answer->body));
  }
  return G_SOURCE_REMOVE;
}

// Where a worker leaves the answer: always through an idle source, since
// invoking directly could run the answer on the worker once the main loop has
// stopped.
CommandLanes::Done answerOnMainLoop(WebKitURISchemeRequest* request) {
  auto* call = new PendingCall{GRef<WebKitURISchemeRequest>::retain(request), {}};
  return [call](Result<Answer> answer) {
    call->answer = std::move(answer);
    g_idle_add_full(G_PRIORITY_DEFAULT, finishCall, call, nullptr);
  };
}

// One event of an engine command on its way to the main loop. Idle sources of
// one priority run in the order they were added, so steps arrive in order and
// before the command's answer.
struct PendingEvent {
  std::function<void(const std::string&, const std::string&)>* send;
  std::string kind;
  std::string detail;
};

gboolean deliverEvent(gpointer data) {
  std::unique_ptr<PendingEvent> event(static_cast<PendingEvent*>(data));
  if (*event->send) (*event->send)(event->kind, event->detail);
  return G_SOURCE_REMOVE;
}

ShellReply replyTo(WebKitURISchemeRequest* request) {
  auto held = GRef<WebKitURISchemeRequest>::retain(request);
  return [held](Result<std::string> json) {
    if (json) respond(held.get(), 200, kJson, std::move(*json));
    else respond(held.get(), 500, kText, std::string(json.error()));
  };
}

}  // namespace

Bridge::Bridge(Launcher& launcher, std::function<UserFolders()> userFolders)
    : lanes_(std::make_unique<CommandLanes>(launcher, std::move(userFolders))) {}

// Lets commands already sent finish (a write in flight still lands) before the
// objects they use go away.
Bridge::~Bridge() { lanes_.reset(); }

void Bridge::setPageEvents(std::function<void(const std::string&, const std::string&)> send) {
  pageEvents_ = std::move(send);
  lanes_->setEngineEvents([this](std::string_view kind, std::string detail) {
    g_idle_add_full(G_PRIORITY_DEFAULT, deliverEvent,
                    new PendingEvent{&pageEvents_, std::string(kind), std::move(detail)}, nullptr);
  });
}

void Bridge::handle(WebKitURISchemeRequest* request, std::string_view command) {
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (!method || std::string_view(method) != "POST") {
    respond(request, 405, kText, "Commands are sent with POST");
    return;
  }
  auto parsed = parseCommand(readRequest(request, command));
  if (auto* refusal = std::get_if<Refusal>(&parsed)) {
    respond(request, refusal->kind == RefusalKind::UnknownCommand ? 404 : 400, kText, std::move(refusal->text));
    return;
  }
  std::visit(Overloaded{
                 [&](DiskCommand& disk) { lanes_->run(std::move(disk), answerOnMainLoop(request)); },
                 [&](EngineCommand& engine) { lanes_->run(std::move(engine), answerOnMainLoop(request)); },
                 [&](PickFolder& pick) { shell_.pickFolder(pick, replyTo(request)); },
                 [&](PickPngs&) { shell_.pickPngs(replyTo(request)); },
                 [&](CloseReady&) {
                   respond(request, 200, kJson, "null");
                   shell_.closeReady();
                 },
                 [&](ServeThumbs& serve) {
                   thumbLibrary_ = std::move(serve.library);
                   respond(request, 200, kJson, std::string("\"") + kThumbsBase + "\"");
                 },
             },
             std::get<Command>(parsed));
}

const char* bridgeScript() {
  return R"JS((() => {
  const base = "korvu://localhost/ipc/";
  async function send(command, init) {
    let response;
    try {
      response = await fetch(base + encodeURIComponent(command), init);
    } catch (e) {
      throw "The app's command bridge did not answer (" + ((e && e.message) || e) + ")";
    }
    if (!response.ok) throw await response.text();
    const type = response.headers.get("Content-Type") || "";
    if (type.startsWith("application/octet-stream")) return new Uint8Array(await response.arrayBuffer());
    const text = await response.text();
    return text === "" ? null : JSON.parse(text);
  }
  const host = Object.freeze({
    invoke: (command, args) => send(command, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(args ?? {}),
    }),
    invokeRaw: (command, body, headers) => send(command, { method: "POST", headers: headers || {}, body }),
  });
  Object.defineProperty(globalThis, "korvuHost", { value: host, enumerable: false, configurable: false, writable: false });
})();)JS";
}

}  // namespace korvu::shell
