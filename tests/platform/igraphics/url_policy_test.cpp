/*
 * Checks UriForOpenURL against a table of accepted and refused inputs, then checks that the
 * headless UI's OpenURL records only accepted ones. Accepted inputs come back normalised: the
 * scheme is lower-cased, and an absolute path becomes a file URI with spaces percent-encoded.
 */
#include "platform/igraphics/url_policy.h"

#include <gtest/gtest.h>

#include "tests/platform/igraphics/test_controls.h"

namespace igraphics_test {
namespace {

TEST(UrlPolicy, OnlyWebMailAndFileAddressesAndAbsolutePathsAreOpened) {
  struct Case {
    const char* given;
    const char* expected;  // null: refused
  };
  // Refused inputs include other schemes, relative paths, the empty string, a scheme without a
  // host, raw spaces, a newline, invalid UTF-8 and text that is no address at all.
  const Case cases[] = {
      {"https://example.org/manual", "https://example.org/manual"},
      {"HTTP://example.org", "http://example.org"},
      {"mailto:someone@example.org", "mailto:someone@example.org"},
      {"file:///tmp/a.png", "file:///tmp/a.png"},
      {"/home/user/My Logs", "file:///home/user/My%20Logs"},
      {"javascript:alert(1)", nullptr},
      {"ftp://example.org", nullptr},
      {"smb://server/share", nullptr},
      {"relative/folder", nullptr},
      {"", nullptr},
      {"http:no-host", nullptr},
      {"https://example.org/a b", nullptr},
      {"https://example.org/\n", nullptr},
      {"https://example.org/\xFF", nullptr},
      {"; rm -rf ~", nullptr},
  };
  for (const Case& c : cases) {
    const auto uri = UriForOpenURL(c.given);
    if (c.expected) {
      ASSERT_TRUE(uri.has_value()) << c.given;
      EXPECT_EQ(*uri, c.expected) << c.given;
    } else {
      EXPECT_FALSE(uri.has_value()) << c.given;
    }
  }
}

TEST(UrlPolicy, OpenURLRecordsOnlyAcceptedAddresses) {
  HeadlessEditor editor(100, 100, [](IGraphics*) {});
  editor.OpenWindow(nullptr);
  EXPECT_TRUE(editor.UI().OpenURL("https://example.org"));
  EXPECT_FALSE(editor.UI().OpenURL("javascript:void(0)"));
  EXPECT_TRUE(editor.UI().OpenURL("/tmp"));
  EXPECT_EQ(editor.UI().urlRequests,
            (std::vector<std::string>{"https://example.org", "file:///tmp"}));
}

}  // namespace
}  // namespace igraphics_test
