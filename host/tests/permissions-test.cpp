// The permission list and the check every bridge operation other than a command goes through.
#include "core/permissions.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>

namespace {

using tessera::Permission;

TEST(Permissions, ListHoldsNinetyFiveDistinctOperationsByArea) {
  const auto ops = tessera::granted_operations();
  // The per-area counts below add up to the same total: 3+4+8+28+4+8+5+22+12+1 = 95.
  EXPECT_EQ(ops.size(), 95u);
  // A set drops duplicates, so equal sizes mean no operation is listed twice.
  std::set<std::string_view> distinct(ops.begin(), ops.end());
  EXPECT_EQ(distinct.size(), ops.size());
  std::map<std::string, int> per_area;
  // An area of lowercase letters, a colon, then lowercase words joined by single hyphens;
  // uppercase, digits, underscores and spaces all fail.
  const std::regex shape("[a-z]+:[a-z]+(-[a-z]+)*");
  for (auto op : ops) {
    EXPECT_TRUE(std::regex_match(std::string(op), shape)) << op;
    // The area is the text before the first colon, so "window:inner-size" counts toward "window".
    per_area[std::string(op.substr(0, op.find(':')))]++;
  }
  const std::map<std::string, int> expected = {{"dialog", 3}, {"event", 4},  {"app", 8},   {"window", 28},
                                               {"webview", 4}, {"path", 8},  {"image", 5}, {"menu", 22},
                                               {"tray", 12},   {"resources", 1}};
  EXPECT_EQ(per_area, expected);
}

TEST(Permissions, NothingChangesWindowsOrTouchesFiles) {
  for (auto op : tessera::granted_operations()) {
    const std::string s(op);
    // A window or webview operation counts as a change if its name has ":set-", "create", "close"
    // or "destroy" anywhere in it.
    const bool window_change = (s.starts_with("window:") || s.starts_with("webview:")) &&
                               (s.find(":set-") != std::string::npos || s.find("create") != std::string::npos ||
                                s.find("close") != std::string::npos || s.find("destroy") != std::string::npos);
    EXPECT_FALSE(window_change) << s;
    EXPECT_FALSE(s.starts_with("fs:")) << s;
  }
}

TEST(Permissions, Check) {
  struct Case {
    const char* op;
    const char* label;
    Permission want;
  };
  // Matching is exact: changed case or a trailing space makes an unknown operation, and only the
  // label "main" is allowed, with no case folding or wildcard.
  const Case cases[] = {
      {"dialog:open", "main", Permission::granted},
      {"dialog:save", "main", Permission::granted},
      {"event:listen", "main", Permission::granted},
      {"window:inner-size", "main", Permission::granted},
      {"resources:close", "main", Permission::granted},
      {"window:set-size", "main", Permission::unknown_operation},
      {"webview:create", "main", Permission::unknown_operation},
      {"window:create", "main", Permission::unknown_operation},
      {"fs:read-file", "main", Permission::unknown_operation},
      {"read_binary", "main", Permission::unknown_operation},  // commands are not operations
      {"DIALOG:OPEN", "main", Permission::unknown_operation},
      {"dialog:open ", "main", Permission::unknown_operation},
      {"", "main", Permission::unknown_operation},
      {"dialog:open", "Main", Permission::window_not_allowed},
      {"dialog:open", "second", Permission::window_not_allowed},
      {"dialog:open", "", Permission::window_not_allowed},
      {"dialog:open", "main*", Permission::window_not_allowed},
  };
  // An unknown operation is reported as such even from the allowed window, and the window label is
  // judged only for listed operations.
  for (const auto& c : cases) {
    EXPECT_EQ(tessera::check_permission(c.op, c.label), c.want) << c.op << " from " << c.label;
  }
}

TEST(Permissions, RefusalMessages) {
  // An unknown operation's message leaves out the window, while a refused window is named in
  // quotes.
  EXPECT_EQ(tessera::refusal_message("window:set-size", "main", Permission::unknown_operation),
            "operation window:set-size is not allowed");
  EXPECT_EQ(tessera::refusal_message("dialog:open", "second", Permission::window_not_allowed),
            "operation dialog:open is not allowed for window \"second\"");
}

}  // namespace
