// How an operating-system failure reads for the page: the system's message for the error
// code, trailing white space removed, then " (os error <code>)".
#pragma once

#include <string>

namespace tessera {

// "No such file or directory (os error 2)" for ENOENT.
std::string os_error_text(int code);

}  // namespace tessera
