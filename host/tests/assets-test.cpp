// The asset table as built from the page folder, the perfect-hash index, and the rules that
// turn a request path into an asset.
#include "core/assets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace tessera {
// A table packed from the fixture site, used for the fallbacks that the page folder has no files
// for.
const AssetTable& fixture_assets();  // host/tests/fixtures/site, packed by the same build step
}

namespace {

namespace fs = std::filesystem;
using tessera::AssetTable;

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string rather
// than an error, so a wrong key shows up as a body mismatch.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Gathers the keys into a set, so the comparison ignores table order.
std::set<std::string> keys_of(const AssetTable& t) {
  std::set<std::string> keys;
  for (std::size_t i = 0; i < t.size; ++i) keys.insert(std::string(t.entries[i].key));
  return keys;
}

TEST(BuiltinAssets, HoldsEveryPageFileByteForByte) {
  const fs::path root = TESSERA_PAGE_DIR;
  std::set<std::string> on_disk;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    // Names starting with a dot are left out. Keys are "/" plus the path relative to the page root
    // with forward slashes, so vendor/pdf.min.js becomes /vendor/pdf.min.js.
    if (e.is_regular_file() && e.path().filename().string()[0] != '.') {
      on_disk.insert("/" + fs::relative(e.path(), root).generic_string());
    }
  }
  const AssetTable& table = tessera::builtin_assets();
  EXPECT_EQ(keys_of(table), on_disk);
  for (const char* key : {"/index.html", "/vendor/pdf.min.js", "/vendor/pdf.worker.min.js", "/vendor/pdf-lib.min.js",
                          "/vendor/Sortable.min.js"}) {
    SCOPED_TRACE(key);
    const auto* entry = tessera::find_asset(table, key);
    ASSERT_NE(entry, nullptr);
    const auto plain = tessera::decompress_asset(*entry);
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(*plain, read_file(root / std::string(key).substr(1)));
    // Each of these files must be stored compressed, in fewer bytes than its plain size.
    EXPECT_LT(entry->stored_size, entry->plain_size);
  }
}

struct Case {
  const char* path;
  const char* key;           // the asset that answers
  const char* content_type;
};

// Every case must answer 200 with the bytes of the asset that answers, read from disk. A fallback
// is checked against the file that answers it, not the one requested.
void expect_cases(const AssetTable& table, const fs::path& root, std::initializer_list<Case> cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("request ") + c.path);
    const auto r = tessera::resolve_request(table, c.path);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.key, c.key);
    EXPECT_EQ(r.content_type, c.content_type);
    EXPECT_EQ(r.body, read_file(root / std::string(c.key).substr(1)));
  }
}

TEST(ResolveRequest, BuiltinPageAndItsFallbacks) {
  expect_cases(tessera::builtin_assets(), TESSERA_PAGE_DIR, {
      {"/", "/index.html", "text/html"},
      {"", "/index.html", "text/html"},
      {"/index.html", "/index.html", "text/html"},
      {"/index.html/", "/index.html", "text/html"},                   // trailing slash
      {"/index", "/index.html", "text/html"},                         // name + ".html"
      {"/vendor/pdf.min.js", "/vendor/pdf.min.js", "text/javascript"},
      {"/vendor/pdf.worker.min.js", "/vendor/pdf.worker.min.js", "text/javascript"},
      {"/vendor/missing.min.js", "/index.html", "text/html"},         // unknown vendor path: the entry document
      {"/vendor/", "/index.html", "text/html"},
      {"/Vendor/pdf.min.js", "/index.html", "text/html"},             // keys compare with case
      {"/INDEX.HTML", "/index.html", "text/html"},
      {"/vendor/../vendor/pdf.min.js", "/index.html", "text/html"},   // no path arithmetic
  });
}

TEST(ResolveRequest, FallbackOrderDecodingAndTypes) {
  // Query and fragment are dropped and escapes decoded before lookup. A bad or truncated escape, a
  // decoded NUL, or a name that differs only by case falls back to /index.html.
  expect_cases(tessera::fixture_assets(), TESSERA_HOST_DIR "/tests/fixtures/site", {
      {"/about", "/about.html", "text/html"},                        // name + ".html"
      {"/about/", "/about.html", "text/html"},
      {"/docs", "/docs/index.html", "text/html"},                    // name + "/index.html"
      {"/docs/", "/docs/index.html", "text/html"},
      {"/docs/index.html", "/docs/index.html", "text/html"},
      {"/two%20words.txt", "/two words.txt", "text/plain"},          // percent-decoded
      {"/%76endor/lib.js", "/vendor/lib.js", "text/javascript"},
      {"/vendor/lib.js?v=2#top", "/vendor/lib.js", "text/javascript"},
      {"/Style.CSS", "/Style.CSS", "text/css"},                      // type by extension, any case
      {"/style.css", "/index.html", "text/html"},
      {"/bad%zzescape", "/index.html", "text/html"},
      {"/%", "/index.html", "text/html"},
      {"/nul%00.html", "/index.html", "text/html"},
      {"//", "/index.html", "text/html"},
  });
}

TEST(ResolveRequest, DamagedAssetOrMissingEntryDocumentIsAnErrorNotAnEmptyPage) {
  // Bytes stored for an entry that must not decompress. The request must then give 500 with a
  // message, never a 200 with an empty page.
  const unsigned char junk[] = {0xff, 0xff, 0xff, 0xff, 0x00, 0x12};
  const tessera::AssetEntry entries[] = {{"/index.html", junk, sizeof junk, 100}};
  const std::int32_t seeds[] = {-1};
  const AssetTable damaged{entries, seeds, 1};
  const auto r = tessera::resolve_request(damaged, "/");
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, "The built-in file /index.html is damaged.");

  // Without /index.html there is nothing to fall back to, so an unmatched path answers 404. An
  // empty table with null arrays does the same.
  const tessera::AssetEntry other[] = {{"/page.html", junk, sizeof junk, 100}};
  const AssetTable no_entry{other, seeds, 1};
  const auto missing = tessera::resolve_request(no_entry, "/anything");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, "This build holds no entry document.");
  EXPECT_EQ(tessera::resolve_request(AssetTable{nullptr, nullptr, 0}, "/").status, 404);
}

TEST(PerfectIndex, EveryKeyGetsItsOwnSlotAndUnknownKeysMiss) {
  // Sizes from one key to thousands. The keys share seven directory prefixes, so many differ only
  // in their number.
  for (std::size_t n : {1u, 2u, 5u, 64u, 3000u}) {
    SCOPED_TRACE(n);
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < n; ++i) keys.push_back("/dir" + std::to_string(i % 7) + "/file-" + std::to_string(i) + ".js");
    const auto index = tessera::build_perfect_index(keys);
    // The set has n members only if no two keys share a slot.
    std::set<std::size_t> slots(index.slots.begin(), index.slots.end());
    EXPECT_EQ(slots.size(), n);
    for (std::size_t i = 0; i < n; ++i) {
      // perfect_slot, given the built seeds and n, must find again the slot chosen at build time.
      EXPECT_EQ(tessera::perfect_slot(keys[i], index.seeds.data(), n), index.slots[i]);
    }
  }
  const AssetTable& table = tessera::builtin_assets();
  // Near misses of real keys must all miss, because find_asset does no fallback, unlike
  // resolve_request.
  for (const char* key : {"/", "/index.htm", "/Index.html", "index.html", "/vendor/pdf.min.js ", "/vendor"}) {
    EXPECT_EQ(tessera::find_asset(table, key), nullptr) << key;
  }
}

TEST(ContentType, ByExtension) {
  // The extension decides, in any case. No dot, a dot only in a directory name, or an unlisted
  // extension such as .pdf gives application/octet-stream.
  const std::pair<const char*, const char*> cases[] = {
      {"index.html", "text/html"},   {"a/b.JS", "text/javascript"},        {"x.css", "text/css"},
      {"d.json", "application/json"}, {"i.svg", "image/svg+xml"},           {"noext", "application/octet-stream"},
      {"dir.d/file", "application/octet-stream"}, {"f.pdf", "application/octet-stream"},
  };
  for (const auto& [name, type] : cases) EXPECT_EQ(tessera::content_type_for(name), type) << name;
}

}  // namespace
