// The bridge's parsing of requests into commands, its own refusals, and the
// answers' wire form.
#include <gtest/gtest.h>

#include "commands.h"
#include "temp_dir.h"
#include "write_body.h"

namespace korvu {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

// A call with its arguments in the body and no headers.
Request jsonCall(std::string command, std::string body) { return Request{std::move(command), std::move(body), {}}; }

// Gives an empty string when the request parses, so a comparison with a refusal text also fails if
// nothing was refused.
std::string refusalOf(const Request& r) {
  auto parsed = parseCommand(r);
  if (auto* refusal = std::get_if<Refusal>(&parsed)) return refusal->text;
  return "";
}

// Unwraps three layers: the parse result, the Command, then the DiskCommand. The check is an
// EXPECT because ASSERT can't be used in a function that returns a value. After a refusal or for
// another type, std::get throws, which ends that test as failed.
template <class T>
T diskCommand(const Request& r) {
  auto parsed = parseCommand(r);
  EXPECT_TRUE(std::holds_alternative<Command>(parsed)) << refusalOf(r);
  return std::get<T>(std::get<DiskCommand>(std::get<Command>(parsed)));
}

TEST(ParseCommand, RefusesUnknownCommandsAndMalformedArguments) {
  struct Case {
    Request request;
    RefusalKind kind;
    std::string text;
  };
  // Names match exactly, case included, so List_Dir is unknown. For a known command, a body cut
  // short and a body that is an array get the same text. Numbers are not rounded or clamped, and 1
  // does not stand in for true.
  const Case cases[] = {
      {jsonCall("format_disk", "{}"), RefusalKind::UnknownCommand, "Unknown command: format_disk"},
      {jsonCall("List_Dir", "{}"), RefusalKind::UnknownCommand, "Unknown command: List_Dir"},
      {jsonCall("list_dir", "{}"), RefusalKind::BadArguments, "Bad arguments for list_dir: missing path"},
      {jsonCall("list_dir", "{\"path\":3}"), RefusalKind::BadArguments,
       "Bad arguments for list_dir: path must be a string"},
      {jsonCall("list_dir", "[\"/x\"]"), RefusalKind::BadArguments,
       "Bad arguments for list_dir: expected a JSON object"},
      {jsonCall("list_dir", "{\"path\":"), RefusalKind::BadArguments,
       "Bad arguments for list_dir: expected a JSON object"},
      {jsonCall("read_head", "{\"path\":\"/x\",\"len\":-1}"), RefusalKind::BadArguments,
       "Bad arguments for read_head: len must be a whole number of bytes"},
      {jsonCall("read_head", "{\"path\":\"/x\",\"len\":1.5}"), RefusalKind::BadArguments,
       "Bad arguments for read_head: len must be a whole number of bytes"},
      {jsonCall("write_text", "{\"path\":\"/x\",\"text\":\"t\",\"newOnly\":1}"), RefusalKind::BadArguments,
       "Bad arguments for write_text: newOnly must be true or false"},
      {jsonCall("delete_path", "{\"path\":\"/x\"}"), RefusalKind::BadArguments,
       "Bad arguments for delete_path: missing library"},
      {jsonCall("pick_folder", "{}"), RefusalKind::BadArguments, "Bad arguments for pick_folder: missing title"},
      {jsonCall("serve_thumbs", "{}"), RefusalKind::BadArguments, "Bad arguments for serve_thumbs: missing library"},
  };
  // The kind is checked apart from the text, since both are part of the refusal.
  for (const auto& c : cases) {
    auto parsed = parseCommand(c.request);
    ASSERT_TRUE(std::holds_alternative<Refusal>(parsed)) << c.request.command << " " << c.request.body;
    EXPECT_EQ(std::get<Refusal>(parsed).kind, c.kind);
    EXPECT_EQ(std::get<Refusal>(parsed).text, c.text);
  }
}

TEST(ParseCommand, OptionalArgumentsAndEmptyBodies) {
  // A missing newOnly and an explicit null both mean false; only true switches it on.
  EXPECT_FALSE(diskCommand<WriteText>(jsonCall("write_text", "{\"path\":\"/a\",\"text\":\"\"}")).newOnly);
  EXPECT_FALSE(
      diskCommand<WriteText>(jsonCall("write_text", "{\"path\":\"/a\",\"text\":\"\",\"newOnly\":null}")).newOnly);
  EXPECT_TRUE(
      diskCommand<WriteText>(jsonCall("write_text", "{\"path\":\"/a\",\"text\":\"\",\"newOnly\":true}")).newOnly);
  EXPECT_EQ(diskCommand<ReadHead>(jsonCall("read_head", "{\"path\":\"/a\",\"len\":65536}")).len, 65536u);
  // A command without arguments accepts an empty body, not just {}. The result is unused because
  // diskCommand does the checking itself.
  diskCommand<GetAppPaths>(jsonCall("app_paths", ""));
  // The folder picker and the thumbnail server sit directly in Command, not inside DiskCommand, so
  // they are taken out with one std::get less. A start folder that is not given becomes an empty
  // string.
  auto pick = parseCommand(jsonCall("pick_folder", "{\"title\":\"Choose the library folder\"}"));
  EXPECT_EQ(std::get<PickFolder>(std::get<Command>(pick)).start, "");
  // Goes by the command's name alone, without a parsed request.
  EXPECT_TRUE(isShellCommand("pick_pngs"));
  auto serve = parseCommand(jsonCall("serve_thumbs", "{\"library\":\"/Shop Library\"}"));
  EXPECT_EQ(std::get<ServeThumbs>(std::get<Command>(serve)).library, "/Shop Library");
  EXPECT_FALSE(isShellCommand("list_dir"));
}

// Here the body is the file's content, so the path and the options travel as headers.
Request bytesCall(std::vector<std::pair<std::string, std::string>> headers, std::string body = "bytes") {
  return Request{"write_bytes", std::move(body), std::move(headers)};
}

TEST(WriteBytesRequest, DecodesThePathHeader) {
  struct Case {
    std::string header;
    std::string path;
  };
  // Escapes are decoded to bytes in either letter case: %C3%AB gives the two bytes of ë and %25 a
  // plain percent sign. An escape that is incomplete or not hex stays as written, and a decoded
  // byte that is not valid UTF-8, such as FF, turns into U+FFFD.
  const Case cases[] = {
      {"%2FLib%2FCustomers%2FZo%C3%AB%20%23%201%2Fa%25b.png", "/Lib/Customers/Zo\xC3\xAB # 1/a%b.png"},
      {"/plain/path.png", "/plain/path.png"},
      {"%2f%2F", "//"},
      {"/a%zz%4", "/a%zz%4"},
      {"/a%", "/a%"},
      {"/bad%FF.png", "/bad\xEF\xBF\xBD.png"},
      {"/tab\there", "/tab\there"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(diskCommand<WriteBytes>(bytesCall({{"path", c.header}})).path, c.path) << c.header;

  // A missing header, a raw byte outside ASCII and a line break all end in the same refusal. Other
  // letters must arrive percent-encoded; a tab is let through, as the last case above shows.
  EXPECT_EQ(refusalOf(bytesCall({})), "No path given");
  EXPECT_EQ(refusalOf(bytesCall({{"path", "/caf\xC3\xA9"}})), "No path given");
  EXPECT_EQ(refusalOf(bytesCall({{"path", "/a\nb"}})), "No path given");
}

TEST(WriteBytesRequest, NewOnlyIsThePresenceOfTheHeader) {
  EXPECT_FALSE(diskCommand<WriteBytes>(bytesCall({{"path", "/a"}})).newOnly);
  // The value is ignored: "0" and an empty value switch new-only on just as "1" does. To leave it
  // off, the header must not be sent.
  EXPECT_TRUE(diskCommand<WriteBytes>(bytesCall({{"path", "/a"}, {"new-only", "1"}})).newOnly);
  EXPECT_TRUE(diskCommand<WriteBytes>(bytesCall({{"path", "/a"}, {"new-only", "0"}})).newOnly);
  EXPECT_TRUE(diskCommand<WriteBytes>(bytesCall({{"path", "/a"}, {"new-only", ""}})).newOnly);
  // The length is given because the text holds a zero byte, where a plain C string would end. The
  // six bytes are 89, P, N, G, 00 and FF, and they must come through unchanged.
  const std::string raw("\x89PNG\0\xFF", 6);
  EXPECT_EQ(diskCommand<WriteBytes>(bytesCall({{"path", "/a"}}, raw)).bytes, raw);
}

TEST(WriteBytesRequest, JsonArrayFallback) {
  // The content type is what makes the body be read as a list of numbers instead of raw bytes.
  auto json = [](std::string body) {
    return bytesCall({{"path", "/a"}, {"content-type", "application/json"}}, std::move(body));
  };
  // Each number becomes one byte: 137 is 0x89, 80 is P, 255 is 0xFF, and the zero in between
  // counts too, giving four bytes.
  EXPECT_EQ(diskCommand<WriteBytes>(json("[137, 80, 0, 255]")).bytes, std::string("\x89P\0\xFF", 4));
  EXPECT_EQ(diskCommand<WriteBytes>(json("[]")).bytes, "");
  const std::string notBytes = "Expected the file's bytes";
  // Each element must be a whole number from 0 to 255, and one bad element refuses the whole body.
  // An empty body is refused too, while [] above is a valid file of no bytes.
  for (const char* body :
       {"[256]", "[-1]", "[1.5]", "[\"1\"]", "[[1]]", "[{}]", "{\"0\":1}", "\"AAEC\"", "null", "[1,", ""})
    EXPECT_EQ(refusalOf(json(body)), notBytes) << body;

  // The closing bracket is left off so that both checks below can reuse the text: closed as it is,
  // it holds exactly kJsonBytesMax numbers, and with ",7" added it holds one too many.
  std::string atLimit = "[";
  for (size_t i = 0; i < kJsonBytesMax; ++i) atLimit += i ? ",7" : "7";
  EXPECT_EQ(diskCommand<WriteBytes>(json(atLimit + "]")).bytes.size(), kJsonBytesMax);
  EXPECT_EQ(refusalOf(json(atLimit + ",7]")),
            "This file is too big to save this way. Please restart the app and try again.");
}

// Fails every call, so nothing is really opened during the tests, and its "not here" can be
// recognised inside the command's own message.
class NoLauncher : public Launcher {
 public:
  Result<Done> open(const std::string&) override { return fail("not here"); }
  Result<Done> reveal(const std::string&) override { return fail("not here"); }
};

TEST(RunCommand, AnswersInTheirWireForm) {
  TempDir dir;
  writeFile(dir / "lib/a.png", "abc");
  NoLauncher launcher;
  // The folders come from a function, so the test can place them all inside the temporary folder.
  // The second one is deliberately absent.
  CommandContext ctx{launcher, [&] { return UserFolders{dir.path(), std::nullopt, dir / "cfg"}; }, {}};
  // The bodies below are put together as text without escaping, so the paths must hold no quote or
  // backslash.
  auto run = [&](const std::string& name, const std::string& body) {
    auto parsed = parseCommand(jsonCall(name, body));
    return runCommand(std::get<DiskCommand>(std::get<Command>(parsed)), ctx);
  };

  auto listing = run("list_dir", "{\"path\":\"" + (dir / "lib") + "\"}");
  ASSERT_TRUE(listing.ok());
  EXPECT_FALSE(listing->raw);
  // Only the start is compared, because the modification time differs from run to run.
  EXPECT_TRUE(listing->body.starts_with("[{\"name\":\"a.png\",\"is_dir\":false,\"size\":3,\"modified\":"))
      << listing->body;

  auto bytes = run("read_bytes", "{\"path\":\"" + (dir / "lib/a.png") + "\"}");
  // File content goes out as it is, marked raw; the listing above is JSON and is not.
  EXPECT_TRUE(bytes->raw);
  EXPECT_EQ(bytes->body, "abc");

  // A missing text file is an answer of null and not an error. make_dir below also answers null,
  // there because it has nothing to report.
  EXPECT_EQ(run("read_text", "{\"path\":\"" + (dir / "none") + "\"}")->body, "null");
  EXPECT_EQ(run("exists", "{\"path\":\"" + (dir / "lib") + "\"}")->body, "true");
  EXPECT_EQ(run("make_dir", "{\"path\":\"" + (dir / "lib/Customers") + "\"}")->body, "null");
  // With the second folder absent, the default library falls under the first one, while the config
  // path is built on the third.
  EXPECT_EQ(run("app_paths", "{}")->body, "{\"config\":\"" + (dir / "cfg/com.korvu.gangsheet") +
                                              "\",\"defaultLibrary\":\"" + (dir / "DTF Gang Sheets") +
                                              "\",\"sep\":\"/\"}");
  EXPECT_EQ(run("write_text", "{\"path\":\"" + (dir / "lib/a.png") + "\",\"text\":\"x\",\"newOnly\":true}").error(),
            "exists:" + (dir / "lib/a.png") + " is already there");
  EXPECT_EQ(run("open_path", "{\"path\":\"" + (dir / "lib/a.png") + "\"}").error(),
            "Can't open " + (dir / "lib/a.png") + ": not here");
}

}  // namespace
}  // namespace korvu
