/*
 * Checks how request parameters are decoded and merged. The first test feeds raw query strings to
 * AddEncoded and reads them back with First and Has. The second works one level up, where
 * Request::Form uses the method, the content type and a flag to decide whether the body's pairs
 * join those of the query, and in which order.
 */
#include "service/server/form_values.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/server/http_message.hpp"

namespace tevrin::service::server {
namespace {

TEST(FormValuesTest, ReadsQueryPairsAndSkipsBrokenOnes) {
    struct Case {
        const char* query;
        const char* key;
        const char* want;  // the first value
        // Tells an empty value from an absent key, since First gives an empty string for both.
        bool present;
    };
    // A plain plus decodes to a space but %2B to a literal plus, so x+y%20z%2B gives "x y z+".
    // Pairs are separated at & first, which is why c=3 survives the semicolon in a=1;b=2.
    const std::vector<Case> cases = {
        {"action=balances&kind=hs", "kind", "hs", true},
        {"a=x+y%20z%2B", "a", "x y z+", true},
        {"a=1&a=2", "a", "1", true},
        {"a&b=1", "a", "", true},
        {"a=&b=1", "a", "", true},
        {"%61%63tion=last_block", "action", "last_block", true},
        {"a=%zz&b=1", "a", "", false},  // a bad escape drops only its pair
        {"a=%zz&b=1", "b", "1", true},
        {"a=%4", "a", "", false},
        {"a=1;b=2&c=3", "a", "", false},  // a semicolon drops its pair
        {"a=1;b=2&c=3", "c", "3", true},
        {"&&x=1&", "x", "1", true},
        {"", "x", "", false},
    };
    for (const Case& c : cases) {
        FormValues form;
        form.AddEncoded(c.query);
        EXPECT_EQ(form.First(c.key), c.want) << c.query;
        EXPECT_EQ(form.Has(c.key), c.present) << c.query;
    }
}

TEST(FormValuesTest, BodyValuesComeFirstOnlyForUrlEncodedForms) {
    struct Case {
        const char* method;
        const char* content_type;
        bool with_body;
        const char* want;  // first value of "action"
    };
    // POST, PUT and PATCH let the body in; GET does not, even with the form type. The media type
    // matches regardless of case and of a charset parameter.
    const std::vector<Case> cases = {
        {"POST", "application/x-www-form-urlencoded", true, "body"},
        {"PUT", "Application/X-WWW-Form-Urlencoded; charset=utf-8", true, "body"},
        {"PATCH", "application/x-www-form-urlencoded", true, "body"},
        {"POST", "application/x-www-form-urlencoded", false, "query"},  // the body was consumed
        {"GET", "application/x-www-form-urlencoded", true, "query"},
        {"POST", "multipart/form-data; boundary=x", true, "query"},
        {"POST", "", true, "query"},
    };
    for (const Case& c : cases) {
        Request req;
        req.method = c.method;
        req.content_type = c.content_type;
        req.raw_query = "action=query";
        const std::string body = "action=body&only=b";
        req.body.assign(body.begin(), body.end());
        const FormValues form = req.Form(c.with_body);
        EXPECT_EQ(form.First("action"), c.want) << c.method << " " << c.content_type;
        // The query's value is kept behind the body's, not overwritten by it.
        if (std::string(c.want) == "body") {
            ASSERT_NE(form.All("action"), nullptr);
            EXPECT_EQ(*form.All("action"), (std::vector<std::string>{"body", "query"}));
        }
    }
}

}  // namespace
}  // namespace tevrin::service::server
