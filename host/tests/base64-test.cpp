// The strict Base64 codec: exact refusal texts, round trips against a plain bit-by-bit
// reference, and a seeded fuzz run that checks the decoder accepts exactly the canonical
// encodings.
#include "core/base64.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <regex>
#include <string>

namespace {

using tessera::base64::decode;
using tessera::base64::encode;

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Bit by bit, as RFC 4648 describes it: slow and obviously right.
std::string reference_encode(const std::string& bytes) {
  std::string out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (unsigned char b : bytes) {
    acc = (acc << 8) | b;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out += kAlphabet[(acc >> bits) & 63];
    }
  }
  if (bits > 0) out += kAlphabet[(acc << (6 - bits)) & 63];
  while (out.size() % 4 != 0) out += '=';
  return out;
}

// Lenient decode (any padding, any trailing bits): with reference_encode it defines the
// canonical texts, those that are the encoding of what they decode to.
std::optional<std::string> reference_lenient_decode(const std::string& text) {
  std::string body = text;
  while (!body.empty() && body.back() == '=') body.pop_back();
  std::string out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : body) {
    const char* at = c == '\0' ? nullptr : std::strchr(kAlphabet, c);
    if (at == nullptr) return std::nullopt;
    acc = (acc << 6) | static_cast<std::uint32_t>(at - kAlphabet);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  return out;
}

bool is_canonical(const std::string& text) {
  const auto bytes = reference_lenient_decode(text);
  return bytes && reference_encode(*bytes) == text;
}

std::string random_bytes(std::mt19937& rng, std::size_t n) {
  std::uniform_int_distribution<int> byte(0, 255);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(byte(rng));
  return s;
}

std::string decode_error(const std::string& text) {
  std::string out;
  return decode(text, out).value_or("<accepted>");
}

TEST(Base64Decode, RefusesWithExactTexts) {
  struct Case {
    std::string input;
    std::string error;
  };
  const Case cases[] = {
      // A character outside the alphabet, wherever it stands.
      {"AAAA\n", "Invalid symbol 10, offset 4."},
      {"AA AA", "Invalid symbol 32, offset 2."},
      {"!AAA", "Invalid symbol 33, offset 0."},
      {"AAAAAAA-", "Invalid symbol 45, offset 7."},  // the URL-safe alphabet is not ours
      {"AAAAAAA_", "Invalid symbol 95, offset 7."},
      {std::string("AA\0A", 4), "Invalid symbol 0, offset 2."},
      {"AAAA\r\nAAAA", "Invalid symbol 13, offset 4."},
      // The first fault by position wins over any later one and over length or padding.
      {"AAAA!AA", "Invalid symbol 33, offset 4."},
      {"A!", "Invalid symbol 33, offset 1."},
      // Outside ASCII the code is the character's, not its first byte's.
      {"AAA\xC3\xA9", "Invalid symbol 233, offset 3."},
      {"AAAA\xF0\x9F\x98\x80", "Invalid symbol 128512, offset 4."},
      {"AAA\xFF", "Invalid symbol 255, offset 3."},  // not UTF-8 at all: the byte
      // "=" in the first or second place of a group.
      {"====", "Invalid symbol 61, offset 0."},
      {"=AAA", "Invalid symbol 61, offset 0."},
      {"A===", "Invalid symbol 61, offset 1."},
      {"A=AA", "Invalid symbol 61, offset 1."},
      {"AAAA=", "Invalid symbol 61, offset 4."},
      {"AAAA====", "Invalid symbol 61, offset 4."},
      {"AA===", "Invalid symbol 61, offset 4."},   // one "=" too many starts a new group
      {"AAA==", "Invalid symbol 61, offset 4."},
      {"AA======", "Invalid symbol 61, offset 4."},
      // "=" followed by a symbol: the first "=" of the run.
      {"AA=A", "Invalid symbol 61, offset 2."},
      {"AAA=AAAA", "Invalid symbol 61, offset 3."},
      {"AA==AAAA", "Invalid symbol 61, offset 2."},
      {"AA==A", "Invalid symbol 61, offset 2."},
      {"AAA==A", "Invalid symbol 61, offset 3."},
      // A character outside the alphabet after the padding is reported itself.
      {"AA==\n", "Invalid symbol 10, offset 4."},
      // A last group of one symbol.
      {"A", "Invalid input length: 1"},
      {"AAAAA", "Invalid input length: 5"},
      {"AAAAAAAAB", "Invalid input length: 9"},
      // Padding missing or short.
      {"AA", "Invalid padding"},
      {"AAA", "Invalid padding"},
      {"AA=", "Invalid padding"},
      {"AAAAAB", "Invalid padding"},
      {"AAAAAAB", "Invalid padding"},
      // Unused low bits of the last symbol.
      {"AB==", "Invalid last symbol 66, offset 1."},
      {"AP==", "Invalid last symbol 80, offset 1."},
      {"AAB=", "Invalid last symbol 66, offset 2."},
      {"AAAAAAD=", "Invalid last symbol 68, offset 6."},
      {"QR==", "Invalid last symbol 82, offset 1."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_error(c.input), c.error) << "input: " << c.input;
  }
}

TEST(Base64Decode, AcceptsCanonicalText) {
  struct Case {
    std::string input;
    std::string bytes;
  };
  const Case cases[] = {
      {"", ""},
      {"Zg==", "f"},
      {"Zm8=", "fo"},
      {"Zm9v", "foo"},
      {"Zm9vYg==", "foob"},
      {"Zm9vYmE=", "fooba"},
      {"Zm9vYmFy", "foobar"},
      {"AA==", std::string(1, '\0')},
      {"+/+/", "\xFB\xFF\xBF"},
      {"////", "\xFF\xFF\xFF"},
      {"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAQQ==",
       std::string(51, '\0') + "A"},
  };
  for (const auto& c : cases) {
    std::string out = "old content";
    EXPECT_EQ(decode(c.input, out), std::nullopt) << c.input;
    EXPECT_EQ(out, c.bytes) << c.input;
  }
}

TEST(Base64Encode, StandardWithPadding) {
  EXPECT_EQ(encode(""), "");
  EXPECT_EQ(encode("f"), "Zg==");
  EXPECT_EQ(encode("fo"), "Zm8=");
  EXPECT_EQ(encode("foobar"), "Zm9vYmFy");
  EXPECT_EQ(encode("\xFB\xFF\xBF"), "+/+/");
  EXPECT_EQ(encode(std::string(1, '\xE9')), "6Q==");
}

// Lengths around every unrolled step of both loops, then random lengths up to 100,000.
TEST(Base64, RoundTripsRandomBytesOfAnyLength) {
  std::mt19937 rng(20261215);
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 64; ++n) lengths.push_back(n);
  std::uniform_int_distribution<std::size_t> length(0, 100000);
  for (int i = 0; i < 200; ++i) lengths.push_back(length(rng));
  lengths.push_back(100000);
  for (const std::size_t n : lengths) {
    const std::string bytes = random_bytes(rng, n);
    const std::string text = encode(bytes);
    ASSERT_EQ(text.size(), (n + 2) / 3 * 4);
    ASSERT_EQ(text, reference_encode(bytes)) << "length " << n;
    std::string back;
    ASSERT_EQ(decode(text, back), std::nullopt) << "length " << n;
    ASSERT_EQ(back, bytes) << "length " << n;
  }
}

// Fuzz: random texts, and canonical texts with one character changed, mostly over the
// characters that matter. The decoder must never crash, must accept exactly the canonical
// texts, and every refusal must be one of the four forms and point at a real character.
TEST(Base64Decode, AcceptsExactlyTheCanonicalEncodings) {
  std::mt19937 rng(7);
  const std::string interesting = std::string(kAlphabet) + "====\n \r-_" + std::string("\0\x80\xC3\xFF", 4);
  std::uniform_int_distribution<std::size_t> pick(0, interesting.size() - 1);
  std::uniform_int_distribution<int> small(0, 24);
  const std::regex forms(
      R"(Invalid symbol (\d+), offset (\d+)\.|Invalid input length: (\d+)|)"
      R"(Invalid last symbol (\d+), offset (\d+)\.|Invalid padding)");

  auto check = [&](const std::string& text) {
    std::string out;
    const auto error = decode(text, out);
    const bool canonical = is_canonical(text);
    ASSERT_EQ(!error.has_value(), canonical) << "text: " << text << " error: " << error.value_or("");
    if (!error) {
      ASSERT_EQ(out, *reference_lenient_decode(text));
      return;
    }
    std::smatch m;
    ASSERT_TRUE(std::regex_match(*error, m, forms)) << *error;
    if (m[2].matched || m[5].matched) {
      const std::size_t offset = std::stoul(m[2].matched ? m[2].str() : m[5].str());
      ASSERT_LT(offset, text.size()) << text;
      if (static_cast<unsigned char>(text[offset]) < 0x80) {
        ASSERT_EQ(std::stoul(m[2].matched ? m[1].str() : m[4].str()), static_cast<unsigned char>(text[offset]));
      }
    }
    if (m[3].matched) {
      ASSERT_EQ(std::stoul(m[3].str()), text.size());
    }
  };

  for (int i = 0; i < 100000; ++i) {
    std::string text;
    const int n = small(rng);
    for (int k = 0; k < n; ++k) text += interesting[pick(rng)];
    check(text);
  }
  std::uniform_int_distribution<std::size_t> length(1, 300);
  for (int i = 0; i < 20000; ++i) {
    std::string text = encode(random_bytes(rng, length(rng)));
    std::uniform_int_distribution<std::size_t> where(0, text.size() - 1);
    text[where(rng)] = interesting[pick(rng)];
    if (i % 3 == 0) text.resize(where(rng));
    check(text);
  }
}

}  // namespace
