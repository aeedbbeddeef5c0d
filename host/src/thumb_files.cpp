/*
 * Turns a thumbnail address into a customer and file name, then reads that file from the library.
 * parseThumbAddress accepts only plain single names, and readThumb opens one folder at a time,
 * each relative to the descriptor of the one before. readThumb doesn't check the names itself, so
 * they should come from the parser.
 */
#include "thumb_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "os_text.h"
#include "unique_fd.h"
#include "write_body.h"

namespace korvu {

namespace {

bool usableName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The explicit length 3 keeps the NUL in the set; without it the view would end before it.
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos;
}

bool endsPng(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return tail == ".png";
}

// One step down from `dir` without following a link at that step.
UniqueFd openIn(int dir, const std::string& name, int flags) {
  return UniqueFd(::openat(dir, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC));
}

}  // namespace

std::optional<ThumbName> parseThumbAddress(std::string_view rest) {
  const size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  // Split before decoding: "a%2Fb/c.png" gives the customer "a/b", which usableName refuses. With
  // a second slash, as in "a/b/c.png", the rest "b/c.png" becomes the file name and is refused
  // too.
  ThumbName name{percentDecode(rest.substr(0, slash)), percentDecode(rest.substr(slash + 1))};
  if (!usableName(name.customer) || !usableName(name.file) || !endsPng(name.file)) return std::nullopt;
  return name;
}

Result<std::string> readThumb(const std::string& library, const ThumbName& name) {
  const Failure notFound = fail("Not found");
  if (library.empty()) return notFound;
  // The library folder itself may be reached through links (a shared drive
  // mounted elsewhere); below it nothing is.
  UniqueFd root(::open(library.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root) return notFound;
  UniqueFd customers = openIn(root.get(), "Customers", O_RDONLY | O_DIRECTORY);
  if (!customers) return notFound;
  UniqueFd customer = openIn(customers.get(), name.customer, O_RDONLY | O_DIRECTORY);
  if (!customer) return notFound;
  UniqueFd thumbs = openIn(customer.get(), ".thumbs", O_RDONLY | O_DIRECTORY);
  if (!thumbs) return notFound;
  // O_NONBLOCK keeps the open from hanging when the name belongs to a FIFO without a writer; the
  // S_ISREG check then turns it away.
  UniqueFd file = openIn(thumbs.get(), name.file, O_RDONLY | O_NONBLOCK);
  if (!file) return notFound;
  struct stat st{};
  if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
      static_cast<unsigned long long>(st.st_size) > kThumbMaxBytes)
    return notFound;
  std::string out(static_cast<size_t>(st.st_size), '\0');
  size_t at = 0;
  while (at < out.size()) {
    const ssize_t n = ::read(file.get(), out.data() + at, out.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("Can't read " + name.file + ": " + osReason(errno));
    if (n == 0) break;  // cut short while being rewritten: what is there is served
    at += static_cast<size_t>(n);
  }
  out.resize(at);
  return out;
}

}  // namespace korvu
