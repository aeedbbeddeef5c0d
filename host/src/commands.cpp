// Parsing requests into commands (the bridge's own refusals live here) and
// running disk commands, each dispatched by std::visit.
#include "commands.h"

#include <nlohmann/json.hpp>

#include <array>

#include "write_body.h"

namespace korvu {

using nlohmann::json;

namespace {

// parseCommand accepts names from these lists alone. A name added here also needs a branch in
// parseJsonCommand, or its own parser as write_bytes has, because that function ends by
// dereferencing the command its branch set.
constexpr std::array<std::string_view, 14> kDiskCommands = {
    "app_paths",  "list_dir",    "make_dir",  "exists",      "read_bytes",  "read_head", "read_text",
    "write_text", "write_bytes", "copy_file", "rename_path", "delete_path", "open_path", "reveal_path"};
constexpr std::array<std::string_view, 4> kEngineCommands = {"inspect_design", "build_sheet", "commit_sheet",
                                                             "discard_sheets"};
constexpr std::array<std::string_view, 4> kShellCommands = {"pick_folder", "pick_pngs", "close_ready", "serve_thumbs"};

// Merges several lambdas into one callable, so std::visit picks one by the alternative's type. An
// alternative that no lambda accepts stops the build, so a new disk command can't be left
// unhandled.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

// Carries the command's name into each refusal: for list_dir, "missing path" becomes "Bad
// arguments for list_dir: missing path".
class BadArguments {
 public:
  explicit BadArguments(std::string command) : command_(std::move(command)) {}
  Refusal operator()(const std::string& what) const {
    return Refusal{RefusalKind::BadArguments, "Bad arguments for " + command_ + ": " + what};
  }

 private:
  std::string command_;
};

// The arguments object of a JSON-bodied call, with typed getters that note the
// first problem instead of throwing.
class Args {
 public:
  // Keeps a reference to the object, so the parsed JSON must outlive this reader.
  Args(const json& object, BadArguments bad) : object_(object), bad_(std::move(bad)) {}

  // Absent and null both count as missing, while an empty string is accepted. After a problem the
  // getter still returns an empty string so that parsing can go on; the caller must look at
  // refusal() before using the result.
  std::string text(const char* key) {
    const auto it = object_.find(key);
    if (it == object_.end() || it->is_null()) return problem(std::string("missing ") + key), std::string();
    if (!it->is_string()) return problem(std::string(key) + " must be a string"), std::string();
    return it->get<std::string>();
  }
  // Absent, null and "" all come back as an empty string, so a command can't tell them apart; a
  // value of another type is still a problem.
  std::string optionalText(const char* key) {
    const auto it = object_.find(key);
    if (it == object_.end() || it->is_null()) return {};
    if (!it->is_string()) return problem(std::string(key) + " must be a string"), std::string();
    return it->get<std::string>();
  }
  bool optionalFlag(const char* key) {
    const auto it = object_.find(key);
    if (it == object_.end() || it->is_null()) return false;
    if (!it->is_boolean()) return problem(std::string(key) + " must be true or false"), false;
    return it->get<bool>();
  }
  uint64_t count(const char* key) {
    const auto it = object_.find(key);
    if (it == object_.end() || it->is_null()) return problem(std::string("missing ") + key), 0;
    // The parser stores non-negative integers as unsigned, so 4096 is taken here. -1 fails both
    // tests, and so does 4096.0, which is stored as floating point.
    if (it->is_number_unsigned()) return it->get<uint64_t>();
    if (it->is_number_integer() && it->get<int64_t>() >= 0) return static_cast<uint64_t>(it->get<int64_t>());
    return problem(std::string(key) + " must be a whole number of bytes"), 0;
  }
  const std::optional<Refusal>& refusal() const { return refusal_; }

 private:
  void problem(std::string what) {
    // Only the first problem is kept: copy_file with {} is refused for "missing from", though "to"
    // is missing too.
    if (!refusal_) refusal_ = bad_(what);
  }
  const json& object_;
  BadArguments bad_;
  std::optional<Refusal> refusal_;
};

std::variant<Command, Refusal> parseJsonCommand(const std::string& name, const std::string& body) {
  BadArguments bad(name);
  // With exceptions off, malformed text parses to a discarded value. That is not an object, so the
  // next check refuses it along with arrays and bare values.
  json object = body.empty() ? json::object() : json::parse(body, nullptr, false);
  if (!object.is_object()) return bad("expected a JSON object");
  Args a(object, bad);
  std::optional<Command> command;
  if (name == "app_paths") command = DiskCommand{GetAppPaths{}};
  else if (name == "list_dir") command = DiskCommand{ListDir{a.text("path")}};
  else if (name == "make_dir") command = DiskCommand{MakeDir{a.text("path")}};
  else if (name == "exists") command = DiskCommand{Exists{a.text("path")}};
  else if (name == "read_bytes") command = DiskCommand{ReadBytes{a.text("path")}};
  else if (name == "read_head") {
    std::string path = a.text("path");
    command = DiskCommand{ReadHead{std::move(path), a.count("len")}};
  } else if (name == "read_text") command = DiskCommand{ReadText{a.text("path")}};
  else if (name == "write_text") {
    std::string path = a.text("path");
    std::string text = a.text("text");
    command = DiskCommand{WriteText{std::move(path), std::move(text), a.optionalFlag("newOnly")}};
  } else if (name == "copy_file" || name == "rename_path") {
    std::string from = a.text("from");
    std::string to = a.text("to");
    command = name == "copy_file" ? DiskCommand{CopyFile{std::move(from), std::move(to)}}
                                  : DiskCommand{RenamePath{std::move(from), std::move(to)}};
  } else if (name == "delete_path") {
    std::string path = a.text("path");
    command = DiskCommand{DeletePath{std::move(path), a.text("library")}};
  } else if (name == "open_path") command = DiskCommand{OpenPath{a.text("path")}};
  else if (name == "reveal_path") command = DiskCommand{RevealPath{a.text("path")}};
  else if (name == "inspect_design") {
    std::string path = a.text("path");
    command = EngineCommand{InspectDesign{std::move(path), a.optionalText("thumb")}};
  } else if (name == "build_sheet") {
    std::string id = a.text("id");
    std::string folder = a.text("folder");
    const auto job = object.find("job");
    // Returns at once, so a bad job is the problem reported even when id or folder is missing as
    // well.
    if (job == object.end() || !job->is_object()) return bad("job must be an object");
    // BuildSheet carries the job as text, so it is serialised again; nothing inside it has been
    // checked here beyond its being an object.
    command = EngineCommand{
        BuildSheet{std::move(id), std::move(folder), job->dump(-1, ' ', false, json::error_handler_t::replace)}};
  } else if (name == "commit_sheet") {
    std::string temp = a.text("temp");
    command = EngineCommand{CommitSheet{std::move(temp), a.text("path")}};
  } else if (name == "discard_sheets") {
    const auto temps = object.find("temps");
    DiscardSheets discard;
    if (temps == object.end() || !temps->is_array()) return bad("temps must be a list of paths");
    for (const auto& t : *temps) {
      if (!t.is_string()) return bad("temps must be a list of paths");
      discard.temps.push_back(t.get<std::string>());
    }
    command = EngineCommand{std::move(discard)};
  } else if (name == "pick_folder") {
    std::string title = a.text("title");
    command = PickFolder{std::move(title), a.optionalText("start")};
  } else if (name == "pick_pngs") command = PickPngs{};
  else if (name == "close_ready") command = CloseReady{};
  else if (name == "serve_thumbs") command = ServeThumbs{a.text("library")};
  // The getters' problems surface here, after the branch has built a command from placeholder
  // values; that command is dropped. Past this point the command is set, since parseCommand lets
  // only listed names through.
  if (a.refusal()) return *a.refusal();
  return std::move(*command);
}

// The body holds the file's content here, so the path and the new-only flag come from headers.
// Nothing is written yet: a bad path or body is refused before a disk command exists.
std::variant<Command, Refusal> parseWriteBytes(const Request& request) {
  BadArguments bad("write_bytes");
  auto target = writeTarget(request.header("path"));
  if (!target) return Refusal{RefusalKind::BadArguments, target.error()};
  WriteBytes write{std::move(*target), {}, request.header("new-only").has_value()};
  const auto type = request.header("content-type");
  // A prefix test, so "application/json; charset=utf-8" also counts as a JSON array of bytes.
  // Without a content type, or with another one, the body is taken as the bytes themselves.
  if (type && type->rfind("application/json", 0) == 0) {
    auto bytes = bytesFromJsonArray(request.body);
    if (!bytes) return Refusal{RefusalKind::BadArguments, bytes.error()};
    write.bytes = std::move(*bytes);
  } else {
    write.bytes = request.body;
  }
  return Command{DiskCommand{std::move(write)}};
}

// The replace handler puts U+FFFD where a string isn't valid UTF-8; the default one would throw.
std::string dumpJson(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

Result<Answer> jsonAnswer(const json& value) { return Answer{false, dumpJson(value)}; }

template <class T>
Result<Answer> nullOr(const Result<T>& r) {
  if (!r) return fail(r.error());
  return jsonAnswer(nullptr);
}

Result<Answer> rawOr(Result<std::string>&& r) {
  if (!r) return fail(r.error());
  return Answer{true, std::move(*r)};
}

}  // namespace

// Compares names exactly, so ask in lower case. When a header is repeated, the first one wins.
std::optional<std::string> Request::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (key == name) return value;
  return std::nullopt;
}

bool isShellCommand(std::string_view name) {
  for (const auto n : kShellCommands)
    if (n == name) return true;
  return false;
}

// The name is checked before the body is looked at, so an unlisted command is refused as
// UnknownCommand even with a malformed body.
std::variant<Command, Refusal> parseCommand(const Request& request) {
  bool known = isShellCommand(request.command);
  for (const auto n : kDiskCommands) known = known || n == request.command;
  for (const auto n : kEngineCommands) known = known || n == request.command;
  if (!known) return Refusal{RefusalKind::UnknownCommand, "Unknown command: " + request.command};
  if (request.command == "write_bytes") return parseWriteBytes(request);
  return parseJsonCommand(request.command, request.body);
}

Result<Answer> runCommand(const DiskCommand& command, const CommandContext& ctx) {
  return std::visit(
      Overloaded{
          [&](const GetAppPaths&) -> Result<Answer> {
            auto paths = app_paths(ctx.userFolders());
            if (!paths) return fail(paths.error());
            return jsonAnswer(
                json{{"defaultLibrary", paths->defaultLibrary}, {"config", paths->config}, {"sep", paths->sep}});
          },
          [&](const ListDir& c) -> Result<Answer> {
            auto entries = list_dir(c.path);
            if (!entries) return fail(entries.error());
            // Written by hand: the entry's keys keep their documented order.
            std::string out = "[";
            for (size_t i = 0; i < entries->size(); ++i) {
              const auto& e = (*entries)[i];
              if (i) out += ',';
              // A json object would sort its keys as is_dir, modified, name, size. The name still
              // goes through dumpJson, which quotes and escapes it; an empty folder gives [].
              out += "{\"name\":" + dumpJson(e.name) + ",\"is_dir\":" + (e.is_dir ? "true" : "false") +
                     ",\"size\":" + std::to_string(e.size) + ",\"modified\":" + std::to_string(e.modified) + "}";
            }
            out += "]";
            return Answer{false, std::move(out)};
          },
          [&](const MakeDir& c) { return nullOr(make_dir(c.path)); },
          [&](const Exists& c) { return jsonAnswer(exists(c.path)); },
          [&](const ReadBytes& c) { return rawOr(read_bytes(c.path)); },
          [&](const ReadHead& c) { return rawOr(read_head(c.path, c.len)); },
          [&](const ReadText& c) -> Result<Answer> {
            auto text = read_text(c.path);
            if (!text) return fail(text.error());
            // The outer result has already passed; an empty optional inside it answers null, which
            // keeps it distinct from an empty text, answered as "".
            return *text ? jsonAnswer(**text) : jsonAnswer(nullptr);
          },
          [&](const WriteText& c) { return nullOr(safe_write(c.path, c.text, c.newOnly, ctx.pauses)); },
          [&](const WriteBytes& c) { return nullOr(safe_write(c.path, c.bytes, c.newOnly, ctx.pauses)); },
          [&](const CopyFile& c) { return nullOr(copy_file(c.from, c.to, ctx.pauses)); },
          [&](const RenamePath& c) { return nullOr(rename_path(c.from, c.to, ctx.pauses)); },
          [&](const DeletePath& c) { return nullOr(delete_path(c.path, c.library)); },
          [&](const OpenPath& c) { return nullOr(open_path(c.path, ctx.launcher)); },
          [&](const RevealPath& c) { return nullOr(reveal_path(c.path, ctx.launcher)); },
      },
      command);
}

}  // namespace korvu
