// Table-driven codec. Every PDF crosses the bridge through here, so both loops work a whole
// group per step with table lookups and no branch per character: the encoder turns each
// 12 bits into two characters with one lookup, the decoder ORs four pre-shifted lookups into
// the group's three bytes and only remembers whether any character was bad. Pinpointing a
// fault (which character, which rule) is left to a slow exact scan that runs only when the
// fast pass has already refused the text.
#include "core/base64.h"

#include "core/buffer.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace tessera::base64 {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kBad = 0xFF;
// Set in a decoded group when any of its four characters is outside the alphabet: a bit that
// no group's three bytes use.
constexpr std::uint32_t kBadGroup = std::endian::native == std::endian::little ? 0x01000000 : 0x00000001;

struct Tables {
  std::array<std::uint8_t, 256> value{};          // symbol -> 0..63, otherwise kBad
  std::array<std::array<char, 2>, 4096> pair{};   // 12 bits -> two symbols
  std::array<std::uint32_t, 256> d0{}, d1{}, d2{}, d3{};  // symbol in place k -> its bits
};

constexpr Tables make_tables() {
  Tables t;
  for (auto& v : t.value) v = kBad;
  for (int i = 0; i < 64; ++i) t.value[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  for (int i = 0; i < 4096; ++i) t.pair[i] = {kAlphabet[i >> 6], kAlphabet[i & 63]};
  // Each group's three bytes, in the order they are stored: byte 0 in the low bits.
  for (int c = 0; c < 256; ++c) {
    const std::uint32_t v = t.value[c];
    if (v == kBad) {
      t.d0[c] = t.d1[c] = t.d2[c] = t.d3[c] = kBadGroup;
      continue;
    }
    if constexpr (std::endian::native == std::endian::little) {
      t.d0[c] = v << 2;
      t.d1[c] = (v >> 4) | ((v & 0x0F) << 12);
      t.d2[c] = ((v >> 2) << 8) | ((v & 0x03) << 22);
      t.d3[c] = v << 16;
    } else {
      t.d0[c] = v << 26;
      t.d1[c] = v << 20;
      t.d2[c] = v << 14;
      t.d3[c] = v << 8;
    }
  }
  return t;
}

constexpr Tables kTables = make_tables();

// Stores the group's three bytes and, on little-endian machines, one byte of garbage after
// them, which the next group or the last group overwrites: one 4-byte store is faster than
// a 2-byte and a 1-byte one.
inline void store_group(std::uint32_t x, unsigned char* out) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, &x, 4);
  } else {
    out[0] = static_cast<unsigned char>(x >> 24);
    out[1] = static_cast<unsigned char>(x >> 16);
    out[2] = static_cast<unsigned char>(x >> 8);
  }
}

inline std::uint32_t load_group(const unsigned char* in) {
  return kTables.d0[in[0]] | kTables.d1[in[1]] | kTables.d2[in[2]] | kTables.d3[in[3]];
}

// The code of the character starting at text[i]: its Unicode scalar value when a well-formed
// UTF-8 sequence starts there, otherwise the byte itself.
std::uint32_t char_code(std::string_view text, std::size_t i) {
  const auto b = static_cast<unsigned char>(text[i]);
  int len = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
  if (len == 0 || i + len > text.size()) return b;
  std::uint32_t cp = b & (0x7F >> len);
  for (int k = 1; k < len; ++k) {
    const auto c = static_cast<unsigned char>(text[i + k]);
    if ((c & 0xC0) != 0x80) return b;
    cp = (cp << 6) | (c & 0x3F);
  }
  const bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
  if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return b;
  return cp;
}

std::string invalid_symbol(std::uint32_t code, std::size_t offset) {
  return "Invalid symbol " + std::to_string(code) + ", offset " + std::to_string(offset) + ".";
}

// The exact fault of a text the fast pass refused. Rules, in order:
//  1. The first character, left to right, that may not stand where it is: one outside the
//     alphabet, or "=" in the first or second place of a group. A run of "=" that a symbol
//     follows is reported at its first "=". A character outside the alphabet right after a
//     run of "=" is reported itself.
//  2. A last group with a single symbol: "Invalid input length".
//  3. Symbols and "=" of the last group that do not make four: "Invalid padding".
//  4. Unused low bits of the last symbol that are not zero: "Invalid last symbol".
std::string find_error(std::string_view text) {
  const std::size_t n = text.size();
  std::size_t symbols = n;  // before the padding
  for (std::size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (kTables.value[c] != kBad) continue;
    if (c != '=') return invalid_symbol(char_code(text, i), i);
    std::size_t end = i;
    while (end < n && text[end] == '=') ++end;
    if (end < n && kTables.value[static_cast<unsigned char>(text[end])] != kBad) return invalid_symbol('=', i);
    // "=" may stand only in places 2 and 3 of a group.
    for (std::size_t k = i; k < end; ++k) {
      if (k % 4 < 2) return invalid_symbol('=', k);
    }
    if (end < n) return invalid_symbol(char_code(text, end), end);
    symbols = i;
    break;
  }
  const std::size_t padding = n - symbols;
  const std::size_t last = symbols % 4;
  if (last == 1) return "Invalid input length: " + std::to_string(symbols);
  if ((last + padding) % 4 != 0) return "Invalid padding";
  if (last != 0) {
    const std::size_t pos = symbols - 1;
    const unsigned mask = last == 2 ? 0x0F : 0x03;
    const auto c = static_cast<unsigned char>(text[pos]);
    if (kTables.value[c] & mask) {
      return "Invalid last symbol " + std::to_string(c) + ", offset " + std::to_string(pos) + ".";
    }
  }
  return {};
}

// Three bytes to four characters, two at a time from the pair table; advances both pointers.
inline void encode_group(const unsigned char*& in, char*& out) {
  const std::uint32_t v = (std::uint32_t{in[0]} << 16) | (std::uint32_t{in[1]} << 8) | in[2];
  std::memcpy(out, kTables.pair[v >> 12].data(), 2);
  std::memcpy(out + 2, kTables.pair[v & 0xFFF].data(), 2);
  in += 3;
  out += 4;
}

}  // namespace

void encode_to(std::string_view bytes, char* out) {
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  // Four groups a step (12 bytes in, 48 characters out), then one at a time.
  while (n >= 12) {
    for (int g = 0; g < 4; ++g) encode_group(in, out);
    n -= 12;
  }
  for (; n >= 3; n -= 3) encode_group(in, out);
  if (n == 1) {
    out[0] = kAlphabet[in[0] >> 2];
    out[1] = kAlphabet[(in[0] & 0x03) << 4];
    out[2] = '=';
    out[3] = '=';
  } else if (n == 2) {
    out[0] = kAlphabet[in[0] >> 2];
    out[1] = kAlphabet[((in[0] & 0x03) << 4) | (in[1] >> 4)];
    out[2] = kAlphabet[(in[1] & 0x0F) << 2];
    out[3] = '=';
  }
}

std::string encode(std::string_view bytes) {
  std::string out;
  resize_for_overwrite(out, encoded_size(bytes.size()));
  encode_to(bytes, out.data());
  return out;
}

std::optional<std::string> decode(std::string_view text, std::string& out) {
  out.clear();
  const std::size_t n = text.size();
  if (n == 0) return std::nullopt;
  if (n % 4 != 0) return find_error(text);

  // Every group but the last is four symbols; the last may end in padding.
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* tail = in + n - 4;
  const std::size_t pad = (tail[3] == '=') + (tail[3] == '=' && tail[2] == '=');
  resize_for_overwrite(out, n / 4 * 3 - pad);
  auto* dst = reinterpret_cast<unsigned char*>(out.data());

  std::uint32_t bad = 0;
  const std::size_t groups = n / 4 - 1;
  std::size_t g = 0;
  for (; g + 4 <= groups; g += 4) {
    const std::uint32_t a = load_group(in);
    const std::uint32_t b = load_group(in + 4);
    const std::uint32_t c = load_group(in + 8);
    const std::uint32_t d = load_group(in + 12);
    bad |= a | b | c | d;
    store_group(a, dst);
    store_group(b, dst + 3);
    store_group(c, dst + 6);
    store_group(d, dst + 9);
    in += 16;
    dst += 12;
  }
  for (; g < groups; ++g) {
    const std::uint32_t a = load_group(in);
    bad |= a;
    store_group(a, dst);
    in += 4;
    dst += 3;
  }

  // The last group, by hand: "xx==", "xxx=" or "xxxx".
  const auto& value = kTables.value;
  const std::uint32_t s0 = value[tail[0]], s1 = value[tail[1]];
  std::uint32_t s2 = 0, s3 = 0;
  bool tail_bad = ((s0 | s1) & 0x80) != 0;
  if (pad == 2) {
    tail_bad |= (s1 & 0x0F) != 0;
  } else {
    s2 = value[tail[2]];
    tail_bad |= (s2 & 0x80) != 0;
    if (pad == 1) {
      tail_bad |= (s2 & 0x03) != 0;
    } else {
      s3 = value[tail[3]];
      tail_bad |= (s3 & 0x80) != 0;
    }
  }
  if ((bad & kBadGroup) || tail_bad) {
    out.clear();
    return find_error(text);
  }
  const std::uint32_t v = (s0 << 18) | (s1 << 12) | (s2 << 6) | s3;
  dst[0] = static_cast<unsigned char>(v >> 16);
  if (pad < 2) dst[1] = static_cast<unsigned char>(v >> 8);
  if (pad < 1) dst[2] = static_cast<unsigned char>(v);
  return std::nullopt;
}

}  // namespace tessera::base64
