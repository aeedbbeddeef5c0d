/*
 * Reduces a file's stat, symbolic links followed, to its size and modification time in
 * milliseconds.
 */
#include "file_stamp.h"

#include <sys/stat.h>

#include <cerrno>

#include "file_read.h"

namespace korvu {

FileStamp stampOf(const struct stat& st) {
  // Times before 1970 become 0, as the unsigned cast would wrap; 2 s + 345678901 ns gives 2345.
  const uint64_t modified =
      st.st_mtim.tv_sec < 0 ? 0 : uint64_t(st.st_mtim.tv_sec) * 1000u + uint64_t(st.st_mtim.tv_nsec) / 1000000u;
  return {uint64_t(st.st_size), modified};
}

Result<FileStamp> fileStamp(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return fail("Can't read " + path + ": " + osReason(errno));
  return stampOf(st);
}

}  // namespace korvu
