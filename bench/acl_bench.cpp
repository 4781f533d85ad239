// The admission check that the bridge makes on every call from a page:
// the built-in grant table, a typical office call, a call from the splash
// page and a refusal. Target: at most 200 ns a check.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>

#include "common/url.hpp"
#include "config/acl_admission.hpp"
#include "config/acl_capabilities.hpp"

namespace {

const sorv::acl::AccessControl& access_control() {
  static const sorv::acl::AccessControl built = sorv::acl::build_access_control();
  return built;
}

const sorv::Url& office_page() {
  static const sorv::Url url = [] {
    auto parsed = sorv::parse_url("http://127.0.0.1:51234/projects/42?view=board#top");
    if (!parsed) {
      std::cerr << "office address does not parse\n";
      std::exit(1);
    }
    return *parsed;
  }();
  return url;
}

void check(benchmark::State& state, std::string_view key, sorv::acl::PageOrigin origin, bool expect_admitted) {
  const sorv::acl::GrantTable& table = access_control().grants;
  if (sorv::acl::check_admission(table, key, "main", "main", origin).is_admitted() != expect_admitted) {
    state.SkipWithError("unexpected admission result");
    return;
  }
  for (auto _ : state) {
    auto admission = sorv::acl::check_admission(table, key, "main", "main", origin);
    benchmark::DoNotOptimize(admission);
  }
}

void BM_OfficeBrowserShow(benchmark::State& state) {
  check(state, "browser_show", sorv::acl::PageOrigin::remote(office_page()), true);
}
BENCHMARK(BM_OfficeBrowserShow);

void BM_SplashIsMaximized(benchmark::State& state) {
  check(state, "plugin:window|is_maximized", sorv::acl::PageOrigin::local(), true);
}
BENCHMARK(BM_SplashIsMaximized);

void BM_OfficeAppVersionRefused(benchmark::State& state) {
  check(state, "plugin:app|version", sorv::acl::PageOrigin::remote(office_page()), false);
}
BENCHMARK(BM_OfficeAppVersionRefused);

}  // namespace

BENCHMARK_MAIN();
