// The page's files, compiled into the executable as a brotli-compressed table with a
// perfect-hash index, and the rules that turn a request path into one of them.
// Platform-free: the back end hands in the URL path and serves what comes back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessera {

struct AssetEntry {
  std::string_view key;         // "/vendor/pdf.min.js": relative path, "/" separators
  const unsigned char* data;    // brotli stream
  std::size_t stored_size;
  std::size_t plain_size;       // exact size of the decompressed bytes
};

// The table as the build step generates it. Entry i sits in slot i; `seeds` holds one value
// per first-level bucket (see perfect_slot).
struct AssetTable {
  const AssetEntry* entries;
  const std::int32_t* seeds;
  std::size_t size;
};

// The table built from the page files folder.
const AssetTable& builtin_assets();

// Hash of a key under a seed; the build step and the lookup must agree on it.
std::uint64_t asset_hash(std::string_view key, std::uint32_t seed);

// Slot for a key: the bucket's seed is either -(slot + 1) for a bucket of one key, or the
// seed under which the bucket's keys land in distinct slots.
std::size_t perfect_slot(std::string_view key, const std::int32_t* seeds, std::size_t size);

// Hash-and-displace: answers one seed per bucket such that perfect_slot maps the n keys to n
// distinct slots, and the slot of each key (same order as keys). Keys must be distinct.
struct PerfectIndex {
  std::vector<std::int32_t> seeds;
  std::vector<std::size_t> slots;
};
PerfectIndex build_perfect_index(const std::vector<std::string>& keys);

// The entry stored under exactly this key (case included), or nullptr.
const AssetEntry* find_asset(const AssetTable& table, std::string_view key);

// The plain bytes of an entry, or nothing when the stored stream is damaged.
std::optional<std::string> decompress_asset(const AssetEntry& entry);

// Content type chosen by the name's extension.
std::string_view content_type_for(std::string_view name);

struct AssetResponse {
  int status = 200;               // 200, or 404 / 500 when no answer can be built
  std::string content_type;
  std::string body;
  std::string key;                // the key served; empty when none
};

// Answers one request of the page's origin. `path` is the URL's path, still percent-encoded.
AssetResponse resolve_request(const AssetTable& table, std::string_view path);

// "%41b%2F" -> "Ab/"; malformed escapes stay as they are.
std::string percent_decode(std::string_view s);

}  // namespace tessera
