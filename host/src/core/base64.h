// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks), the form in which every
// byte payload crosses the bridge. Decoding is strict: only the canonical encoding of some
// byte string is accepted, and a refusal names what is wrong and where.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tessera::base64 {

// 4 * ceil(n / 3).
constexpr std::size_t encoded_size(std::size_t n) { return (n + 2) / 3 * 4; }

// Writes encoded_size(bytes.size()) characters to out.
void encode_to(std::string_view bytes, char* out);

// Throws std::bad_alloc or std::length_error when the text does not fit in memory.
std::string encode(std::string_view bytes);

// Decodes text into out (its old content is replaced). Answers nothing on success, otherwise
// the error text, one of:
//   "Invalid symbol <code>, offset <position>."
//   "Invalid input length: <count>"
//   "Invalid last symbol <code>, offset <position>."
//   "Invalid padding"
// On failure out holds nothing useful. Throws std::bad_alloc when the bytes do not fit in memory.
std::optional<std::string> decode(std::string_view text, std::string& out);

}  // namespace tessera::base64
