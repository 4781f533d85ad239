/*
 * Sends command names with JSON arguments through command_router on a fake application and checks
 * what arrives at a recording answer object. Inline commands must have answered by the time the
 * router returns, so their text is read at once. Task commands answer from the runtime, so the
 * tests wait for it to go idle before they read. Within a test the calls share one application,
 * and later calls build on the tabs that earlier ones made.
 */
#include <gtest/gtest.h>

#include <future>

#include "browser/browsers_state.hpp"
#include "browser/project_key.hpp"
#include "lib/command_router.hpp"
#include "support/fake_platform.hpp"
#include "support/recording_answer.hpp"

namespace sorv {
namespace {

class BrowserRouter : public ::testing::Test {
 protected:
  // The calls are made from the window "main", and browser_show is rejected once that window is
  // missing.
  BrowserRouter() { fake.platform.add_window("main"); }

  struct Answered {
    bool handled;
    std::shared_ptr<testing::RecordingAnswer> answer;
  };
  // The answer object is shared between the call and the returned struct, so it can still be read
  // after a task has answered later on.
  Answered call(const char* command, const char* arguments) {
    auto answer = std::make_shared<testing::RecordingAnswer>();
    bool handled = command_router(CommandCall{command, Json::parse(arguments), "main", fake.app, answer});
    return {handled, answer};
  }
  // What an inline command answered, at once: the JSON text, or "rejected: " and the text.
  std::string inline_answer(const char* command, const char* arguments) {
    auto answered = call(command, arguments);
    EXPECT_TRUE(answered.handled) << command;
    EXPECT_EQ(answered.answer->answers(), 1) << command << " answers inline, once";
    return text_of(*answered.answer);
  }
  static std::string text_of(const testing::RecordingAnswer& answer) {
    if (auto rejected = answer.rejected()) return "rejected: " + *rejected;
    if (auto resolved = answer.resolved()) return json_text(*resolved);
    return "no answer";
  }
  // The count is checked after the runtime is idle; checked sooner, it could still be zero because
  // the task had not run.
  std::string task_answer(const char* command, const char* arguments) {
    auto answered = call(command, arguments);
    EXPECT_TRUE(answered.handled) << command;
    fake.app->runtime().wait_idle();
    EXPECT_EQ(answered.answer->answers(), 1) << command;
    return text_of(*answered.answer);
  }

  testing::FakeApp fake;
};

TEST_F(BrowserRouter, InlineCommandsAnswerWithTheBodysResult) {
  // This call makes tab 1, which the listing, bounds, navigation and closing steps below depend
  // on.
  EXPECT_EQ(inline_answer("browser_show", R"({"project":"p","x":10,"y":0,"w":100,"h":50})"),
            R"({"made":true,"tab":1})");
  EXPECT_EQ(inline_answer("browser_tabs", R"({"project":"p"})"),
            R"({"active":1,"tabs":[{"loading":false,"tab":1,"title":"","url":"about:blank"}]})");
  EXPECT_EQ(inline_answer("browser_bounds", R"({"project":"p","x":1,"y":2,"w":3,"h":4})"), "null");
  EXPECT_EQ(inline_answer("browser_go", R"({"project":"p","to":"back"})"), "null");
  // Project "q" was never shown, so having "p" open does not help it.
  EXPECT_EQ(inline_answer("browser_go", R"({"project":"q","to":"back"})"), "rejected: The browser is not open.");
  EXPECT_EQ(inline_answer("browser_go", R"({"project":"p","to":"ftp://x.example/"})"),
            "rejected: That is not a web address.");
  // An argument that the command does not know is no reason for a rejection.
  EXPECT_EQ(inline_answer("browser_hide", R"({"ignored":true})"), "null");
  EXPECT_EQ(inline_answer("browser_close_tab", R"({"project":"p","tab":1})"), R"({"active":null})");
  // The largest 32-bit unsigned number is still a valid tab argument. No such tab is listed, so
  // the close changes nothing and answers as before.
  EXPECT_EQ(inline_answer("browser_close_tab", R"({"project":"p","tab":4294967295})"), R"({"active":null})");
  fake.platform.remove_window("main");
  EXPECT_EQ(inline_answer("browser_show", R"({"project":"p","x":0,"y":0,"w":1,"h":1})"),
            "rejected: The office window is gone.");
}

TEST_F(BrowserRouter, ABadArgumentStopsTheCallBeforeTheBody) {
  // x is a JSON string here, and it is not converted to a number. The message has to name both the
  // argument and the command.
  std::string rejected = inline_answer("browser_show", R"({"project":"p","x":"10","y":0,"w":1,"h":1})");
  EXPECT_NE(rejected.find("`x`"), std::string::npos) << rejected;
  EXPECT_NE(rejected.find("browser_show"), std::string::npos) << rejected;
  EXPECT_TRUE(fake.app->state<Browsers>().tables.lock()->project_table.empty()) << "the body did not run";

  rejected = inline_answer("browser_go", R"({"project":"p"})");
  EXPECT_NE(rejected.find("`to`"), std::string::npos) << rejected;
  EXPECT_NE(rejected.find("browser_go"), std::string::npos) << rejected;

  // A null tab passes as an absent one. The answer is tab 1, so the rejected call above used up no
  // number.
  EXPECT_EQ(inline_answer("browser_show", R"({"project":"p","tab":null,"new_tab":true,"x":10,"y":0,"w":1,"h":1})"),
            R"({"made":true,"tab":1})");
  // The whole number 10 in the JSON is accepted for a coordinate and arrives as the double 10.0.
  EXPECT_EQ(fake.platform.child_webview(tab_label(project_key("p"), 1))->bounds.position.x, 10.0);
}

// Holds every worker of the task runtime until released, so that a task
// started meanwhile cannot have run yet.
class WorkersHeld {
 public:
  explicit WorkersHeld(tasks::Runtime& runtime) {
    std::shared_future<void> released = release_.get_future().share();
    // One task blocks one worker, so 16 tasks suffice for a runtime of up to 16 workers. The
    // future is captured by value, which gives each task its own copy to wait on.
    for (int i = 0; i < 16; ++i) runtime.post([released] { released.wait(); });
  }
  // Frees the workers also when a failed ASSERT leaves the scope before release() was called.
  ~WorkersHeld() { release(); }
  void release() {
    // Setting a promise twice throws, and the destructor calls release() again after an explicit
    // call, hence the flag.
    if (!released_) release_.set_value();
    released_ = true;
  }

 private:
  std::promise<void> release_;
  bool released_ = false;
};

TEST_F(BrowserRouter, TaskCommandsTakeTheCallBeforeReadingIt) {
  for (const char* command : {"browser_cookies", "browser_forget", "browser_snapshot"}) {
    WorkersHeld held(fake.app->runtime());
    // The project is left out on purpose. The router still reports the call as handled, and the
    // rejection comes only when the task reads the arguments.
    auto answered = call(command, R"({"url":"example.com","host":"example.com"})");
    EXPECT_TRUE(answered.handled) << command;
    EXPECT_EQ(answered.answer->answers(), 0) << command << " was answered before its task ran";
    // Must come before wait_idle(), which would otherwise wait for tasks that are themselves
    // waiting for the release.
    held.release();
    fake.app->runtime().wait_idle();
    ASSERT_EQ(answered.answer->answers(), 1) << command;
    std::string rejected = text_of(*answered.answer);
    EXPECT_NE(rejected.find("`project`"), std::string::npos) << rejected;
    EXPECT_NE(rejected.find(command), std::string::npos) << rejected;
  }
}

TEST_F(BrowserRouter, TaskCommandsAnswerWithTheBodysResult) {
  // No tab has been shown yet: reading cookies is rejected, while forgetting them succeeds with a
  // count of 0.
  EXPECT_EQ(task_answer("browser_cookies", R"({"project":"p","url":""})"), "rejected: The browser is not open.");
  EXPECT_EQ(task_answer("browser_forget", R"({"project":"p","host":"example.com"})"), "0");
  EXPECT_EQ(task_answer("browser_snapshot", R"({"project":"p"})"),
            "rejected: Pictures of the page are not available on this system.");

  inline_answer("browser_show", R"({"project":"p","x":0,"y":0,"w":1,"h":1})");
  const std::string label = tab_label(project_key("p"), 1);
  fake.platform.set_cookies(label, {Cookie{.name = "a", .value = "1", .domain = "example.com"},
                                    Cookie{.name = "b", .value = "2", .domain = "other.example"}});
  // Both cookies come back although the address names one domain. Fields that were not set appear
  // as null, and the keys are in alphabetical order.
  EXPECT_EQ(task_answer("browser_cookies", R"({"project":"p","url":"example.com"})"),
            R"([{"domain":"example.com","expires":null,"httpOnly":false,"name":"a","path":null,"sameSite":null,)"
            R"("secure":false,"value":"1"},{"domain":"other.example","expires":null,"httpOnly":false,"name":"b",)"
            R"("path":null,"sameSite":null,"secure":false,"value":"2"}])");
  // The host matches without regard to case, so one of the two cookies is removed and the answer
  // is 1.
  EXPECT_EQ(task_answer("browser_forget", R"({"project":"p","host":"EXAMPLE.com"})"), "1");
  EXPECT_EQ(task_answer("browser_snapshot", R"({"project":"p"})"),
            "rejected: Pictures of the page are not available on this system.");
}

TEST_F(BrowserRouter, NamesAreMatchedExactly) {
  // Wrong case, a trailing space and two mere prefixes of real names: none may be taken for a
  // command.
  for (const char* command : {"Browser_show", "browser_show ", "browser_cookie", "browser"}) {
    auto answered = call(command, "{}");
    EXPECT_FALSE(answered.handled) << command;
    // Waiting first makes sure that no task was started that would answer after the check.
    fake.app->runtime().wait_idle();
    EXPECT_EQ(answered.answer->answers(), 0) << command;
  }
}

}  // namespace
}  // namespace sorv
