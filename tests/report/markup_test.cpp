/*
 * Holds html_escape to replacing five markup characters and passing UTF-8 bytes through unchanged.
 */
#include "report/markup.h"

#include <gtest/gtest.h>

namespace sorvik {
namespace {

TEST(HtmlEscape, ReplacesTheFiveMarkupCharacters) {
  EXPECT_EQ(html_escape("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c&#39;");
  EXPECT_EQ(html_escape("plain \xC3\xA9"), "plain \xC3\xA9");
}

}  // namespace
}  // namespace sorvik
