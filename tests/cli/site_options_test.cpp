// The mirror command's options turned into a site: defaults, filter lists, sizes and the
// checks that refuse bad input.

#include <gtest/gtest.h>

#include <limits>
#include <tuple>

#include "cli/site_options.h"
#include "model/address_pattern.h"
#include "model/site.h"
#include "model/wildcard.h"

namespace {

std::unique_ptr<CSite> Build(const MirrorOptions& options) {
    std::string error;
    auto site = BuildMirrorSite(options, error);
    EXPECT_TRUE(site) << error;
    return site;
}

std::string BuildError(const MirrorOptions& options) {
    std::string error;
    EXPECT_FALSE(BuildMirrorSite(options, error));
    return error;
}

MirrorOptions Options(std::string address) {
    MirrorOptions options;
    options.address = std::move(address);
    return options;
}

std::vector<std::string> ActivePatterns(const std::string& listText) {
    CWildcardList list;
    CompileList(list, listText);
    std::vector<std::string> patterns;
    for (const auto& pattern : list)
        patterns.push_back(pattern->m_prefix + (pattern->m_hasWildcard ? "*" : "") +
                           pattern->m_suffix);
    return patterns;
}

} // namespace

TEST(MirrorSite, StaysOnTheStartHostByDefault) {
    const auto site = Build(Options("http://www.example.com:8080/docs/"));
    ASSERT_TRUE(site);
    EXPECT_EQ(site->m_name, "Example");
    EXPECT_EQ(site->m_url, "http://www.example.com:8080/docs/");
    EXPECT_TRUE(site->m_useServers);
    EXPECT_TRUE(site->m_includeServers);
    EXPECT_EQ(site->m_servers, "www.example.com=1");
    EXPECT_EQ(ActivePatterns(site->m_servers), std::vector<std::string>{"www.example.com"});
    // Nothing else is restricted unless asked.
    EXPECT_FALSE(site->m_useLevels);
    EXPECT_FALSE(site->m_useDirectory);
    EXPECT_FALSE(site->m_useTypes);
    EXPECT_FALSE(site->m_useSizes);
    EXPECT_FALSE(site->m_useTime);
    EXPECT_FALSE(site->m_useSpace);
    EXPECT_TRUE(site->m_downloadChanges);
    EXPECT_FALSE(site->m_new);
}

TEST(MirrorSite, ServersOptionReplacesTheDefaultAndSpanHostsLiftsIt) {
    auto options = Options("http://www.example.com/");
    options.servers = "www.example.com, cdn.example.com, *.example.org=0";
    auto site = Build(options);
    ASSERT_TRUE(site);
    EXPECT_TRUE(site->m_useServers);
    EXPECT_EQ(site->m_servers, "www.example.com=1,cdn.example.com=1,*.example.org=0");

    options.servers.reset();
    options.spanHosts = true;
    site = Build(options);
    ASSERT_TRUE(site);
    EXPECT_FALSE(site->m_useServers);

    options.servers = "a";
    EXPECT_NE(BuildError(options).find("--span-hosts"), std::string::npos);
}

TEST(MirrorSite, ExcludeSwitchesNeedTheirList) {
    auto options = Options("example.com");
    options.excludeServers = true;
    EXPECT_NE(BuildError(options).find("--servers"), std::string::npos);
    options.servers = "ads.example.com";
    auto site = Build(options);
    ASSERT_TRUE(site);
    EXPECT_FALSE(site->m_includeServers);
    EXPECT_EQ(site->m_servers, "ads.example.com=1");

    options = Options("example.com");
    options.excludeDirectories = true;
    EXPECT_FALSE(BuildError(options).empty());
    options.directories = "/private/*";
    site = Build(options);
    ASSERT_TRUE(site);
    EXPECT_TRUE(site->m_useDirectory);
    EXPECT_FALSE(site->m_includeDirectories);
    EXPECT_EQ(site->m_directories, "/private/*=1");

    options = Options("example.com");
    options.files = "*.zip";
    options.excludeFiles = true;
    site = Build(options);
    ASSERT_TRUE(site);
    EXPECT_TRUE(site->m_useTypes);
    EXPECT_FALSE(site->m_includeFiles);
    EXPECT_TRUE(site->m_includeDirectories);
}

TEST(MirrorSite, ListWithoutPatternsOrWithTwoStarsIsRefused) {
    auto options = Options("example.com");
    options.files = " , ,";
    EXPECT_NE(BuildError(options).find("--files"), std::string::npos);
    options.files = "*.htm,a*b*c";
    EXPECT_NE(BuildError(options).find("a*b*c"), std::string::npos);
}

TEST(MirrorSite, ExcludeUrlsSwitchesTheAddressRuleOnWithEveryPatternInForce) {
    auto options = Options("wiki.example.org");
    auto site = Build(options);
    ASSERT_TRUE(site);
    EXPECT_FALSE(site->m_useUrls);
    EXPECT_EQ(site->m_urls, "");

    options.excludeUrls = {"*action=edit*", " *returnto=*,*oldid=* ", "*page=1"};
    site = Build(options);
    ASSERT_TRUE(site);
    EXPECT_TRUE(site->m_useUrls);
    EXPECT_EQ(site->m_urls, "*action=edit*=1,*returnto=*=1,*oldid=*=1,*page=1=1");
    // What the crawl makes of it: every pattern, "=" and all.
    CAddressPatterns patterns;
    patterns.Compile(site->m_urls);
    EXPECT_EQ(patterns.Patterns(),
              (std::vector<std::string>{"*action=edit*", "*returnto=*", "*oldid=*", "*page=1"}));

    options.excludeUrls = {" , ", ""};
    EXPECT_NE(BuildError(options).find("--exclude-urls"), std::string::npos);
}

TEST(MirrorSite, AddressesAreKeptApartUnlessClassicNamesAreAsked) {
    auto options = Options("example.com");
    auto site = Build(options);
    ASSERT_TRUE(site);
    EXPECT_TRUE(site->m_exactNames);
    options.classicNames = true;
    site = Build(options);
    ASSERT_TRUE(site);
    EXPECT_FALSE(site->m_exactNames);
}

TEST(MirrorSite, CredentialsInTheAddressMoveToTheLogin) {
    auto site = Build(Options("http://joe:secret@example.com/private/"));
    ASSERT_TRUE(site);
    EXPECT_EQ(site->m_id, "joe");
    EXPECT_EQ(site->m_password, "secret");
    EXPECT_EQ(site->m_url.find("joe"), std::string::npos);
    EXPECT_EQ(site->m_url.find("secret"), std::string::npos);

    auto options = Options("http://joe:secret@example.com/private/");
    options.user = "ann";
    options.password = "other";
    site = Build(options);
    ASSERT_TRUE(site);
    EXPECT_EQ(site->m_id, "ann");
    EXPECT_EQ(site->m_password, "other");
}

TEST(MirrorSite, NumericOptionsSwitchTheirRulesOn) {
    auto options = Options("example.com");
    options.workers = 8;
    options.levels = 3;
    options.retries = 0;
    options.connectTimeout = 5;
    options.requestTimeout = 7;
    options.maxTimeMinutes = 90;
    options.maxSpace = "2M";
    options.fresh = true;
    options.removeLinks = true;
    options.userAgent = "Agent/1";
    options.defaultDocument = "index.html";
    const auto site = Build(options);
    ASSERT_TRUE(site);
    EXPECT_EQ(site->m_workers, 8);
    EXPECT_TRUE(site->m_useLevels);
    EXPECT_EQ(site->m_levels, 3);
    EXPECT_EQ(site->m_retries, 0);
    EXPECT_EQ(site->m_connectionTimeout, 5);
    EXPECT_EQ(site->m_requestTimeout, 7);
    EXPECT_TRUE(site->m_useTime);
    EXPECT_EQ(site->m_timeMax, 90);
    EXPECT_TRUE(site->m_useSpace);
    EXPECT_EQ(site->m_spaceMax, 2 * 1024 * 1024);
    EXPECT_FALSE(site->m_downloadChanges);
    EXPECT_TRUE(site->m_removeLinks);
    EXPECT_EQ(site->m_userAgent, "Agent/1");
    EXPECT_EQ(site->m_defaultDocument, "index.html");
}

TEST(MirrorSite, PageRequisitesAreOnAndTheHeadProbeOffUnlessAskedOtherwise) {
    auto options = Options("example.com");
    auto site = Build(options);
    ASSERT_TRUE(site);
    EXPECT_TRUE(site->m_pageRequisites);
    EXPECT_TRUE(site->m_requisitesAnyServer);
    EXPECT_FALSE(site->m_headProbe);
    EXPECT_TRUE(site->m_obeyRobots);

    options.noPageRequisites = true;
    options.noRobots = true;
    options.requisitesSameServer = true;
    options.headProbe = true;
    site = Build(options);
    ASSERT_TRUE(site);
    EXPECT_FALSE(site->m_pageRequisites);
    EXPECT_FALSE(site->m_requisitesAnyServer);
    EXPECT_TRUE(site->m_headProbe);
    EXPECT_FALSE(site->m_obeyRobots);
}

TEST(MirrorSite, ScriptOptionsReachTheSiteAndATimeForNoScriptsIsRefused) {
    auto options = Options("example.com");
    options.scripts = {.runScripts = false, .snapshot = false, .seconds = 10};
    EXPECT_NE(BuildError(options).find("--script-time"), std::string::npos);
    options.scripts.snapshot = true;
    const auto site = Build(options);
    ASSERT_TRUE(site);
    EXPECT_EQ(std::tuple(site->m_runScripts, site->m_snapshotPages, site->m_scriptTime),
              std::tuple(false, true, 10));
}

TEST(ProjectSiteScripts, KeepWhatNoOptionChanges) {
    CSite site("Example");
    site.m_runScripts = true;
    site.m_scriptTime = 9;
    ApplyScriptOptions({.runScripts = false, .snapshot = true, .seconds = {}}, site);
    EXPECT_EQ(std::tuple(site.m_runScripts, site.m_snapshotPages, site.m_scriptTime),
              std::tuple(true, true, 9));
}

TEST(MirrorSite, SizeBoundsLeaveTheOtherSideOpen) {
    auto options = Options("example.com");
    options.minSize = "1K";
    auto site = Build(options);
    ASSERT_TRUE(site);
    EXPECT_TRUE(site->m_useSizes);
    EXPECT_EQ(site->m_fileMin, 1024);
    // The crawl treats a maximum of 0 as a bound, so an open maximum is the largest value.
    EXPECT_EQ(site->m_fileMax, std::numeric_limits<int>::max());

    options = Options("example.com");
    options.maxSize = "300";
    site = Build(options);
    ASSERT_TRUE(site);
    EXPECT_EQ(site->m_fileMin, 0);
    EXPECT_EQ(site->m_fileMax, 300);

    options.minSize = "301";
    EXPECT_FALSE(BuildError(options).empty());
    options.minSize.reset();
    options.maxSize = "2G";
    EXPECT_NE(BuildError(options).find("--max-size"), std::string::npos);
    options.maxSize = "12 MB";
    EXPECT_NE(BuildError(options).find("--max-size"), std::string::npos);

    options = Options("example.com");
    options.maxSpace = "0";
    EXPECT_NE(BuildError(options).find("--max-space"), std::string::npos);
}

TEST(MirrorSite, NameMustBeAFolderName) {
    auto options = Options("http://127.0.0.1:8080/");
    auto site = Build(options);
    ASSERT_TRUE(site);
    EXPECT_EQ(site->m_name, "127001");

    for (const char* name : {"..", ".", "a/b"}) {
        options.name = name;
        EXPECT_NE(BuildError(options).find("--name"), std::string::npos) << name;
    }
    // A host that leaves no name at all.
    EXPECT_NE(BuildError(Options("http://.com/")).find("--name"), std::string::npos);

    options = Options("example.com");
    options.defaultDocument = "../up.htm";
    EXPECT_NE(BuildError(options).find("--default-document"), std::string::npos);
}

TEST(MirrorSite, MakersOwnDomainIsRefused) {
    EXPECT_FALSE(BuildError(Options("http://www.tolvane.com/")).empty());
    EXPECT_TRUE(IsRefusedHost("shop.tolvane.com"));
    EXPECT_FALSE(IsRefusedHost("example.com"));
}

TEST(StartAddress, GetsAnHttpSchemeOrIsRefused) {
    struct Case {
        const char* text;
        const char* address; // null: refused
    };
    const Case cases[] = {
        {"example.com", "http://example.com"},
        {"  example.com/a/b.htm ", "http://example.com/a/b.htm"},
        {"localhost:8080/x/", "http://localhost:8080/x/"},
        {"https://example.com/", "https://example.com/"},
        {"HTTP://Example.com/", "HTTP://Example.com/"},
        {"//example.com/a", "http://example.com/a"},
        {"ftp://example.com/", nullptr},
        {"file:///etc/passwd", nullptr},
        {"http://", nullptr},
        {"   ", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto address = NormaliseStartAddress(c.text, error);
        if (c.address == nullptr) {
            EXPECT_FALSE(address) << c.text;
            EXPECT_FALSE(error.empty()) << c.text;
        } else {
            ASSERT_TRUE(address) << c.text << ": " << error;
            EXPECT_EQ(*address, c.address);
        }
    }
}

TEST(FilterList, PlainPatternsAreSwitchedOnAndFlagsKept) {
    struct Case {
        const char* text;
        const char* list;
    };
    const Case cases[] = {
        {"a", "a=1"},
        {"a,b", "a=1,b=1"},
        {"a=1,b=0", "a=1,b=0"},
        {"a,b=0", "a=1,b=0"},
        {" a , b ", "a=1,b=1"},
        {",,a,,", "a=1"},
        {"*.htm,*.html", "*.htm=1,*.html=1"},
        {"=1", "=1"},
        {"", ""},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto list = NormaliseFilterList(c.text, error);
        ASSERT_TRUE(list) << c.text << ": " << error;
        EXPECT_EQ(*list, c.list) << c.text;
    }
    // What the crawl makes of it: the plain items are active, "=0" items are not.
    std::string error;
    EXPECT_EQ(ActivePatterns(*NormaliseFilterList("/docs/*, /img/, /old/=0", error)),
              (std::vector<std::string>{"/docs/*", "/img/"}));
}

TEST(FilterList, PatternWithTwoStarsIsRefused) {
    std::string error;
    EXPECT_FALSE(NormaliseFilterList("a*b*c", error));
    EXPECT_NE(error.find("a*b*c"), std::string::npos);
    EXPECT_FALSE(NormaliseFilterList("ok,x**=0", error));
}

TEST(ByteSize, AcceptsKiloMegaGigaSuffixes) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> bytes;
    };
    const Case cases[] = {
        {"0", 0},
        {"512", 512},
        {"1k", 1024},
        {"1K", 1024},
        {"3m", 3 << 20},
        {"2G", std::int64_t{2} << 30},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"9007199254740992K", std::nullopt}, // 2^53 K overflows
        {"", std::nullopt},
        {"K", std::nullopt},
        {"-1", std::nullopt},
        {"1.5M", std::nullopt},
        {"10KB", std::nullopt},
        {"10T", std::nullopt},
        {" 10", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseByteSize(c.text), c.bytes) << c.text;
}
