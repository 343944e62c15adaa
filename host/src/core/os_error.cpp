#include "core/os_error.h"

#include <cstring>
#include <string_view>

namespace tessera {
namespace {

// strerror_r comes in two shapes; overloads pick whichever the C library declares.
[[maybe_unused]] const char* message_of(int result, const char* buf) { return result == 0 ? buf : ""; }
[[maybe_unused]] const char* message_of(const char* result, const char*) { return result; }

}  // namespace

std::string os_error_text(int code) {
  char buf[256] = {};
  std::string_view message = message_of(strerror_r(code, buf, sizeof buf), buf);
  while (!message.empty() && std::strchr(" \t\r\n\v\f", message.back()) != nullptr) message.remove_suffix(1);
  std::string text(message);
  text += " (os error ";
  text += std::to_string(code);
  text += ')';
  return text;
}

}  // namespace tessera
