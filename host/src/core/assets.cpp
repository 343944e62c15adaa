/*
 * Serves the page's files from a table built into the program. resolve_request turns a URL path
 * into candidate keys, and find_asset locates each one through the two-level perfect hash.
 * decompress_asset then inflates the brotli stream of the first hit. build_perfect_index computes
 * the seeds that perfect_slot reads back, so both must hash with asset_hash. Every lookup lands in
 * some slot, so an absent key is told apart only by comparing the stored key.
 */
#include "core/assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cctype>
#include <numeric>
#include <stdexcept>

namespace tessera {

std::uint64_t asset_hash(std::string_view key, std::uint32_t seed) {
  // FNV-1a over the bytes, started from the seed, then a splitmix64 finish so that the
  // low bits (taken modulo the table size) depend on every byte.
  std::uint64_t h = 14695981039346656037ull ^ (std::uint64_t{seed} * 0x9E3779B97F4A7C15ull);
  for (unsigned char c : key) {
    h ^= c;
    h *= 1099511628211ull;
  }
  h ^= h >> 30;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 27;
  h *= 0x94D049BB133111EBull;
  h ^= h >> 31;
  return h;
}

// The bucket is picked with seed 0. A negative seed names the slot directly (seed -4 gives slot
// 3); a non-negative seed rehashes the key.
std::size_t perfect_slot(std::string_view key, const std::int32_t* seeds, std::size_t size) {
  const std::int32_t s = seeds[asset_hash(key, 0) % size];
  if (s < 0) return static_cast<std::size_t>(-(s + 1));
  return asset_hash(key, static_cast<std::uint32_t>(s)) % size;
}

PerfectIndex build_perfect_index(const std::vector<std::string>& keys) {
  const std::size_t n = keys.size();
  PerfectIndex out{std::vector<std::int32_t>(n, 0), std::vector<std::size_t>(n, 0)};
  if (n == 0) return out;

  std::vector<std::vector<std::size_t>> buckets(n);
  for (std::size_t i = 0; i < n; ++i) buckets[asset_hash(keys[i], 0) % n].push_back(i);
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  // Buckets are placed largest first, while most slots are still free, so crowded buckets find a
  // collision-free seed sooner; stable_sort keeps equal sizes in bucket order.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

  std::vector<bool> taken(n, false);
  std::vector<std::size_t> trial;
  for (std::size_t b : order) {
    const auto& members = buckets[b];
    // Sorted by size, so the first empty bucket means every later one is empty too; their seeds
    // stay 0.
    if (members.empty()) break;
    // A lone key needs no search: it takes the lowest free slot. One is always free, because n
    // keys share n slots and this key is not yet placed.
    if (members.size() == 1) {
      const auto free = static_cast<std::size_t>(std::find(taken.begin(), taken.end(), false) - taken.begin());
      taken[free] = true;
      out.seeds[b] = -static_cast<std::int32_t>(free) - 1;
      out.slots[members[0]] = free;
      continue;
    }
    for (std::uint32_t seed = 1;; ++seed) {
      // Seeds stay below 0x7fffffff so they fit the int32_t table as non-negative values. Two
      // equal keys hash alike under every seed, so they exhaust the search.
      if (seed == 0x7fffffff) throw std::runtime_error("no perfect hash seed found (duplicate keys?)");
      trial.clear();
      bool ok = true;
      for (std::size_t k : members) {
        const std::size_t slot = asset_hash(keys[k], seed) % n;
        // A seed fails if a member hits a slot taken by an earlier bucket or by another member
        // under this seed; slots are claimed only once every member fits.
        if (taken[slot] || std::find(trial.begin(), trial.end(), slot) != trial.end()) {
          ok = false;
          break;
        }
        trial.push_back(slot);
      }
      if (!ok) continue;
      for (std::size_t j = 0; j < members.size(); ++j) {
        taken[trial[j]] = true;
        out.slots[members[j]] = trial[j];
      }
      out.seeds[b] = static_cast<std::int32_t>(seed);
      break;
    }
  }
  return out;
}

const AssetEntry* find_asset(const AssetTable& table, std::string_view key) {
  // With no slots, perfect_slot would take a value modulo zero.
  if (table.size == 0) return nullptr;
  const AssetEntry& e = table.entries[perfect_slot(key, table.seeds, table.size)];
  return e.key == key ? &e : nullptr;
}

std::optional<std::string> decompress_asset(const AssetEntry& entry) {
  std::string out(entry.plain_size, '\0');
  std::size_t got = out.size();
  // The one-shot decoder reports a short buffer and a corrupt stream alike, which is why the
  // exact plain size is stored with every entry.
  const auto rc = BrotliDecoderDecompress(entry.stored_size, entry.data, &got,
                                          reinterpret_cast<std::uint8_t*>(out.data()));
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || got != entry.plain_size) return std::nullopt;
  return out;
}

std::string_view content_type_for(std::string_view name) {
  const auto dot = name.rfind('.');
  const auto slash = name.rfind('/');
  // A dot before the last slash belongs to a directory, so "/a.b/c" has no extension; extensions
  // are compared lowercased, so "LOGO.PNG" gets image/png.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return "application/octet-stream";
  }
  std::string ext(name.substr(dot + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {"html", "text/html"},        {"htm", "text/html"},         {"js", "text/javascript"},
      {"mjs", "text/javascript"},   {"css", "text/css"},          {"json", "application/json"},
      {"svg", "image/svg+xml"},     {"png", "image/png"},         {"ico", "image/x-icon"},
      {"wasm", "application/wasm"}, {"txt", "text/plain"},        {"map", "application/json"},
  };
  for (const auto& [e, type] : kTypes) {
    if (e == ext) return type;
  }
  return "application/octet-stream";
}

std::string percent_decode(std::string_view s) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A "%" without two hex digits after it, as in a trailing "%4" or in "%zz", is copied as is.
    if (s[i] == '%' && i + 2 < s.size()) {
      const int hi = hex(s[i + 1]), lo = hex(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

AssetResponse resolve_request(const AssetTable& table, std::string_view path) {
  // Query and fragment are not part of the name.
  if (const auto cut = path.find_first_of("?#"); cut != std::string_view::npos) path = path.substr(0, cut);
  // Only one trailing slash is dropped, so "/docs/" and "/docs" resolve alike. The query is cut
  // before decoding, so an encoded "%3F" stays in the name.
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::string decoded = percent_decode(path);
  std::string name = decoded.empty() ? std::string("index.html")
                     : decoded.front() == '/' ? decoded.substr(1)
                                              : decoded;

  // For "/docs" the tries are "/docs", "/docs.html", "/docs/index.html" and "/index.html", so any
  // unknown path falls back to the entry document.
  const std::string candidates[] = {name, name + ".html", name + "/index.html", "index.html"};
  for (const auto& candidate : candidates) {
    const std::string key = "/" + candidate;
    const AssetEntry* entry = find_asset(table, key);
    if (!entry) continue;
    AssetResponse r;
    r.key = key;
    // A damaged entry answers 500 at once instead of trying the next candidate. The type follows
    // the candidate, so "/docs" served from "/docs.html" is text/html.
    if (auto plain = decompress_asset(*entry)) {
      r.content_type = std::string(content_type_for(candidate));
      r.body = std::move(*plain);
    } else {
      r.status = 500;
      r.content_type = "text/plain";
      r.body = "The built-in file " + key + " is damaged.";
    }
    return r;
  }
  return {404, "text/plain", "This build holds no entry document.", {}};
}

}  // namespace tessera
