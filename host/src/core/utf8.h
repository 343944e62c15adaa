// UTF-8 well-formedness (Unicode's definition: no overlong forms, no surrogates, nothing
// above U+10FFFF), for text files read from disk.
#pragma once

#include <string_view>

namespace tessera {

bool is_valid_utf8(std::string_view bytes);

}  // namespace tessera
