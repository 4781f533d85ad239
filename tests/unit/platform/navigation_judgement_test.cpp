#include "platform/navigation_judgement.hpp"

#include <gtest/gtest.h>

namespace sorv {
namespace {

enum Started { script, gesture, plain, announced, redirect, redirect_while_top_loads };

struct JudgementCase {
  const char* address;
  Started started;
  NavigationVerdict verdict;
};

NavigationFacts facts_of(const JudgementCase& c) {
  auto address = parse_url(c.address);
  EXPECT_TRUE(address) << c.address;
  NavigationFacts facts{.address = *address};
  facts.user_gesture = c.started == gesture;
  facts.plainly_made = c.started == plain;
  facts.announced_by_top_frame = c.started == announced;
  facts.redirect = c.started == redirect || c.started == redirect_while_top_loads;
  facts.top_frame_loading = c.started == redirect_while_top_loads;
  return facts;
}

class NavigationJudgement : public testing::TestWithParam<JudgementCase> {};

TEST_P(NavigationJudgement, DecidesWhoJudges) {
  EXPECT_EQ(judge_navigation(facts_of(GetParam())), GetParam().verdict) << GetParam().address;
}

using enum NavigationVerdict;

INSTANTIATE_TEST_SUITE_P(
    Cases, NavigationJudgement,
    testing::Values(
        // A script's or timer's load of a web document may be a frame's own: it goes on.
        JudgementCase{"http://localhost:4321/x", script, let_load},
        JudgementCase{"https://example.test/", script, let_load},
        JudgementCase{"about:blank", script, let_load},
        JudgementCase{"data:text/html,hi", script, let_load},
        JudgementCase{"blob:http://127.0.0.1:4321/2f0e6c1a", script, let_load},
        JudgementCase{"http://localhost:4321/x", redirect, let_load},
        // The top frame's own navigations, and those the user or the page plainly made, are judged at once.
        JudgementCase{"http://localhost:4321/x", announced, ask_filter},
        JudgementCase{"about:blank", announced, ask_filter},
        JudgementCase{"https://127.0.0.1:4321/x", gesture, ask_filter},
        JudgementCase{"http://example.test/", plain, ask_filter},
        JudgementCase{"http://example.test/", redirect_while_top_loads, ask_filter},
        // No frame loads these schemes: judged at once, however started.
        JudgementCase{"mailto:someone@example.test", script, ask_filter},
        JudgementCase{"ms-settings:display", script, ask_filter},
        JudgementCase{"ftp://example.test/", redirect, ask_filter},
        JudgementCase{"sorv://localhost/index.html", script, ask_filter},
        // The bridge's address and the unserved application-local host: never, not even by a click.
        JudgementCase{"sorv://bridge/update_state", gesture, refuse},
        JudgementCase{"sorv://bridge/plugin%3Awindow%7Cminimize", script, refuse},
        JudgementCase{"http://sorv.localhost:4321/x", announced, refuse},
        JudgementCase{"https://sorv.localhost/index.html", script, refuse},
        // Only that exact host: a name below it is an ordinary outside address.
        JudgementCase{"http://a.sorv.localhost/", gesture, ask_filter}));

TEST(BridgeAddress, IsTheBridgeHostOfTheLocalScheme) {
  EXPECT_TRUE(is_bridge_address(*parse_url("sorv://bridge/update_state")));
  EXPECT_FALSE(is_bridge_address(*parse_url("sorv://localhost/bridge")));
  EXPECT_FALSE(is_bridge_address(*parse_url("http://bridge/update_state")));
}

}  // namespace
}  // namespace sorv
