// HTML escaping of outside text: markup characters become references, everything else stays as it is.
#include "service/server/html_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tevrin::service::server {
namespace {

TEST(HtmlText, MarkupCharactersBecomeReferences) {
    struct Case {
        std::string text;
        std::string escaped;
    };
    const std::vector<Case> cases = {
        {"<script>alert(\"a&b\")</script>'", "&lt;script&gt;alert(&#34;a&amp;b&#34;)&lt;/script&gt;&#39;"},
        {"<img src=x.y>", "&lt;img src=x.y&gt;"},
        {"&lt;", "&amp;lt;"},  // a reference in the text is shown as written
        {"1LMApsRhVRiDrta7wswDXqyLeLcvHk4nuw", "1LMApsRhVRiDrta7wswDXqyLeLcvHk4nuw"},
        {"ㄜ1,234:244 / WTYUIA", "ㄜ1,234:244 / WTYUIA"},
        {std::string("a\0b\x01\xff", 5), std::string("a\0b\x01\xff", 5)},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(HtmlEscape(c.text), c.escaped) << c.text;
}

}  // namespace
}  // namespace tevrin::service::server
