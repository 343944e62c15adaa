// Whole-file reads and writes for the commands. Failures answer the text the page shows:
// the system's message with its code (os_error.h), "out of memory" or "failed to write whole
// buffer".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessera {

// Reads the whole file at path into out, starting from the file's size as the estimate and
// reading on until the end (the file may change meanwhile). Answers nothing or the error.
std::optional<std::string> read_file(const std::string& path, std::string& out);

// Makes the file at path hold exactly bytes, without ever leaving it half written: the bytes
// go to a new file beside it, which is flushed to disk and then renamed over it. An existing
// file keeps its permission bits (and, where allowed, its owner); a symbolic link is followed
// and the file it points at is replaced, the link stays. The folder must exist. On failure the
// old file is as it was and nothing new is left behind.
// Something that is not a regular file (a device, a pipe) is written in place instead, since
// replacing it would swap the device for a file.
std::optional<std::string> write_file(const std::string& path, std::string_view bytes);

}  // namespace tessera
