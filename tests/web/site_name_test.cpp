#include "web/local_naming.h"
#include "web/site_name.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

using namespace std::string_view_literals;

TEST(SiteNameFromAddress, DerivesNameFromHost) {
    const struct {
        const char* text;
        const char* name;
    } cases[] = {
        {"http://www.example.com/x/", "Example"},
        {"example.org:8080", "Exampleorg8080"},
        {"HTTP://WWW.EXAMPLE.COM", "HTTP"},
        {"", "Untitled"},
        {"https://example.com", "Example"},
        {"a.com.com.com", "A"},
        // Both prefixes are tested once, http first.
        {"http://https://www.x.com", "X"},
        {"https://http://x", "Http"},
        {"www.www.x", "Wwwx"},
        // Only the first five ".com" go, and only those four characters each time.
        {"a.com.com.com.com.com.com", "Acom"},
        {"ex.commerce.com", "Exmerce"},
        {"WWW.Example.COM", "WWWExampleCOM"},
        {"x;y\\z:1", "Xyz1"},
        {"1abc", "1abc"},
        {"http://", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SiteNameFromAddress(c.text), c.name);
    }
}

TEST(SiteNameForAddress, NamesTheSiteAfterItsHostAlone) {
    const struct {
        const char* address;
        const char* name;
    } cases[] = {
        {"http://127.0.0.1:18501/index.htm", "127001"},
        {"http://127.0.0.1/", "127001"},
        {"https://user:secret@www.example.com:8443/a/b.htm?q=1", "Example"},
        {"www.example.org/docs/", "Exampleorg"},
        {"HTTP://WWW.EXAMPLE.COM/", "Example"},
        {"", "Untitled"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(SiteNameForAddress(c.address), c.name);
    }
}

TEST(IsSafeSiteName, RefusesNamesThatAreNotOneFolder) {
    EXPECT_TRUE(IsSafeSiteName("Alpha"));
    EXPECT_TRUE(IsSafeSiteName("My Site 2"));
    for (const std::string_view name : {""sv, "."sv, ".."sv, "a/b"sv, "a\\b"sv, "a\0b"sv}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(IsSafeSiteName(name));
    }
}

TEST(IsSafeSiteName, FollowsWindowsRulesOnlyOnWindows) {
    for (const std::string_view name : {"CON"sv, "lpt1.txt"sv, "a:b"sv, "Alpha."sv, "x?"sv}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(IsSafeSiteName(name), !kWindowsNameRules);
    }
}

} // namespace
