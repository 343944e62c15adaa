#include "core/fileio.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <new>
#include <stdexcept>

#include "core/buffer.h"
#include "core/os_error.h"

namespace tessera {
namespace {

constexpr const char* kOutOfMemory = "out of memory";
constexpr const char* kShortWrite = "failed to write whole buffer";
// Past this many links in a row the system itself gives up (ELOOP).
constexpr int kMaxLinks = 40;

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Closes now and answers the errno of a failed close (0 when it went well): a delayed write
  // error can surface only here.
  int close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

int open_retrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do fd = ::open(path, flags, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}

std::optional<std::string> write_all(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, std::min<std::size_t>(left, 1u << 30));
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_error_text(errno);
    }
    if (n == 0) return kShortWrite;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return std::nullopt;
}

std::string folder_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string name_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a write to path lands in: path itself, or what its chain of symbolic links ends at.
// Answers the error when the chain cannot be followed.
std::optional<std::string> follow_links(std::string& path, bool& exists, struct stat& st) {
  for (int links = 0;; ++links) {
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno != ENOENT) return os_error_text(errno);
      exists = false;
      return std::nullopt;
    }
    if (!S_ISLNK(st.st_mode)) {
      exists = true;
      return std::nullopt;
    }
    if (links == kMaxLinks) return os_error_text(ELOOP);
    std::string link(PATH_MAX, '\0');
    const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
    if (n < 0) return os_error_text(errno);
    link.resize(static_cast<std::size_t>(n));
    path = !link.empty() && link[0] == '/' ? link : folder_of(path) + link;
  }
}

// Creates a new, empty, hidden file beside target, only for us (O_EXCL), named after it.
// mode is subject to the umask like any new file.
std::optional<std::string> create_temp(const std::string& target, mode_t mode, std::string& temp_path, Fd& fd) {
  // Keep the name within the system's limit on one name even for long file names.
  std::string stem(1, '.');
  stem += name_of(target).substr(0, NAME_MAX - 32);
  stem += ".tessera-";
  const std::string folder = folder_of(target);
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[6];
    if (::getrandom(random, sizeof random, 0) != sizeof random) return os_error_text(errno);
    std::string suffix;
    for (unsigned char r : random) suffix += "0123456789abcdefghijklmnopqrstuvwxyz"[r % 36];
    temp_path = folder + stem + suffix;
    const int f = open_retrying(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
    if (f >= 0) {
      fd.reset(f);
      return std::nullopt;
    }
    if (errno != EEXIST) return os_error_text(errno);
  }
  return os_error_text(EEXIST);
}

// Devices and pipes take the bytes as a stream.
std::optional<std::string> write_in_place(const std::string& target, std::string_view bytes) {
  Fd fd(open_retrying(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) return os_error_text(errno);
  if (auto error = write_all(fd.get(), bytes)) return error;
  if (const int e = fd.close()) return os_error_text(e);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> read_file(const std::string& path, std::string& out) {
  out.clear();
  if (path.find('\0') != std::string::npos) return os_error_text(EINVAL);
  Fd fd(open_retrying(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) return os_error_text(errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return os_error_text(errno);
  try {
    // The size is only an estimate: the file may grow or shrink while it is read, and some
    // files (in /proc, pipes) report 0.
    const auto expected = static_cast<std::size_t>(std::max<off_t>(st.st_size, 0));
    resize_for_overwrite(out, expected > 0 ? expected : 8192);
    std::size_t length = 0;
    for (;;) {
      if (length == out.size()) {
        // Full: one small read tells whether the file really ends here before growing.
        char probe[4096];
        ssize_t n;
        do n = ::read(fd.get(), probe, sizeof probe);
        while (n < 0 && errno == EINTR);
        if (n < 0) return os_error_text(errno);
        if (n == 0) break;
        out.resize(std::max(out.size() * 2, out.size() + sizeof probe));
        std::copy(probe, probe + n, out.begin() + static_cast<std::ptrdiff_t>(length));
        length += static_cast<std::size_t>(n);
        continue;
      }
      const ssize_t n = ::read(fd.get(), out.data() + length, std::min<std::size_t>(out.size() - length, 1u << 30));
      if (n < 0) {
        if (errno == EINTR) continue;
        return os_error_text(errno);
      }
      if (n == 0) break;
      length += static_cast<std::size_t>(n);
    }
    out.resize(length);
  } catch (const std::bad_alloc&) {
    out = std::string();
    return kOutOfMemory;
  } catch (const std::length_error&) {
    out = std::string();
    return kOutOfMemory;
  }
  return std::nullopt;
}

std::optional<std::string> write_file(const std::string& path, std::string_view bytes) {
  if (path.find('\0') != std::string::npos) return os_error_text(EINVAL);
  std::string target = path;
  bool exists = false;
  struct stat st {};
  if (auto error = follow_links(target, exists, st)) return error;

  if (exists) {
    if (S_ISDIR(st.st_mode)) return os_error_text(EISDIR);
    if (!S_ISREG(st.st_mode)) return write_in_place(target, bytes);
    // Refuse what the system would refuse to open for writing (a read-only file, a running
    // program), although replacing it through the folder might be allowed.
    Fd probe(open_retrying(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (probe.get() < 0) return os_error_text(errno);
  }

  std::string temp_path;
  Fd fd;
  // Private until it is complete; an existing file's bits are put back below.
  if (auto error = create_temp(target, exists ? 0600 : 0666, temp_path, fd)) return error;
  struct Remove {
    const std::string& path;
    bool armed = true;
    ~Remove() {
      if (armed) ::unlink(path.c_str());
    }
  } remove_temp{temp_path};

  if (auto error = write_all(fd.get(), bytes)) return error;
  if (exists) {
    // Best effort: only a privileged user may hand a file to someone else, and some file
    // systems (FAT) have no per-file bits at all.
    if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) (void)::fchown(fd.get(), st.st_uid, st.st_gid);
    (void)::fchmod(fd.get(), st.st_mode & 07777);
  }
  if (::fsync(fd.get()) != 0 && errno != EINVAL) return os_error_text(errno);
  if (const int e = fd.close()) return os_error_text(e);
  if (::rename(temp_path.c_str(), target.c_str()) != 0) return os_error_text(errno);
  remove_temp.armed = false;

  // Make the rename itself durable. The new content is already safe, so a failure here is
  // not the page's concern.
  const std::string folder = folder_of(target);
  Fd dir(open_retrying(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) (void)::fsync(dir.get());
  return std::nullopt;
}

}  // namespace tessera
