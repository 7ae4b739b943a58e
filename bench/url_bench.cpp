// Address parsing and resolution, the work the link scanner does for every link it meets.

#include "web/url.h"

#include <benchmark/benchmark.h>

#include <array>
#include <string_view>

namespace {

// A mix of what pages contain: absolute and relative links, climbs, queries, fragments.
constexpr std::array<std::string_view, 16> kLinks = {
    "http://www.example.com/docs/api/index.html",
    "https://cdn.example.net/static/js/app.min.js?v=20240101",
    "../images/logo.png",
    "../../css/site.css",
    "page2.htm",
    "/about/team/",
    "#section-3",
    "products/list.php?category=12&sort=price&page=4",
    "http://user:secret@intranet.example.com:8080/reports/2024/q1.pdf",
    "./sub/./dir/../file.htm",
    "//static.example.org/fonts/inter.woff2",
    "mailto:someone@example.com",
    "search?q=offline+reading#results",
    "/a/b/c/d/e/f/g/deep.html",
    "HTTP://WWW.EXAMPLE.COM/Upper/Case.HTM",
    "news/2024/03/story;jsessionid=ABC123?ref=home",
};

void BM_UrlParse(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto link : kLinks) {
            CUrl url(nullptr, link, kLinkFollowed);
            benchmark::DoNotOptimize(url);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kLinks.size());
}
BENCHMARK(BM_UrlParse);

void BM_UrlParseResolve(benchmark::State& state) {
    const CUrl base(nullptr, "http://www.example.com/docs/guide/chapter1/intro.html",
                    kLinkFollowed);
    for (auto _ : state) {
        for (const auto link : kLinks) {
            CUrl url(&base, link, kLinkFollowed);
            benchmark::DoNotOptimize(url);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kLinks.size());
}
BENCHMARK(BM_UrlParseResolve);

// What rewriting one link costs: resolve it, then link the page to its local copy.
void BM_UrlResolveMakeRelative(benchmark::State& state) {
    const CUrl base(nullptr, "http://www.example.com/docs/guide/chapter1/intro.html",
                    kLinkFollowed);
    for (auto _ : state) {
        for (const auto link : kLinks) {
            const CUrl url(&base, link, kLinkFollowed);
            benchmark::DoNotOptimize(url.MakeRelative(base, "index.htm"));
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kLinks.size());
}
BENCHMARK(BM_UrlResolveMakeRelative);

void BM_UrlGetLocalPath(benchmark::State& state) {
    const CUrl base(nullptr, "http://www.example.com/docs/guide/chapter1/intro.html",
                    kLinkFollowed);
    std::array<CUrl, kLinks.size()> urls;
    for (std::size_t i = 0; i < kLinks.size(); ++i) {
        urls[i] = CUrl(&base, kLinks[i], kLinkFollowed);
    }
    const CLocalNaming naming{"/home/user/Sites", "Example", "index.htm"};
    for (auto _ : state) {
        for (const auto& url : urls) {
            benchmark::DoNotOptimize(url.GetLocalPath(naming));
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * urls.size());
}
BENCHMARK(BM_UrlGetLocalPath);

} // namespace
