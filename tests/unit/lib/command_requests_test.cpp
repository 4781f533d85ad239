/*
 * Checks the readers that turn the JSON arguments of a command into a typed request, or into an
 * error text about the key they refused. error_of picks the reader by the command's name and
 * reduces its result to a string, so one table can cover readers with different result types. The
 * table looks at acceptance and at the refused key; the separate test at the end looks at the
 * values that come out.
 */
#include "lib/command_requests.hpp"

#include <gtest/gtest.h>

#include "common/json_text.hpp"

namespace sorv {
namespace {

CommandCall call_of(const char* command, const char* arguments) {
  return CommandCall{command, Json::parse(arguments), "main", nullptr, nullptr};
}

// Runs the reader of a command and answers the error text, or "" on success.
std::string error_of(const char* command, const char* arguments) {
  CommandCall call = call_of(command, arguments);
  // Generic because the readers return different types; it needs only a test for success and an
  // error text. Since success is the empty string, a refusal with an empty text would look like an
  // acceptance.
  auto error = [](const auto& result) { return result ? std::string() : result.error(); };
  // As a string_view the name is compared by its characters; == on the bare pointer would compare
  // addresses.
  std::string_view name = command;
  if (name == "browser_go") return error(read_browser_go(call));
  if (name == "browser_show") return error(read_browser_show(call));
  if (name == "browser_tabs") return error(read_browser_tabs(call));
  if (name == "browser_bounds") return error(read_browser_bounds(call));
  if (name == "browser_close_tab") return error(read_browser_close_tab(call));
  if (name == "browser_cookies") return error(read_browser_cookies(call));
  if (name == "browser_forget") return error(read_browser_forget(call));
  if (name == "browser_snapshot") return error(read_browser_snapshot(call));
  // A command without a branch above ends here. The text is not empty and has no backquoted key,
  // so a misspelt command fails its row whether the row expects acceptance or refusal.
  return "no reader for " + std::string(name);
}

struct ExtractionCase {
  const char* command;
  const char* arguments;
  const char* rejected_key;  // nullptr: accepted
};

class Extraction : public ::testing::TestWithParam<ExtractionCase> {};

TEST_P(Extraction, AcceptsOrNamesTheKeyAndTheCommand) {
  const ExtractionCase& c = GetParam();
  std::string error = error_of(c.command, c.arguments);
  if (c.rejected_key == nullptr) {
    EXPECT_EQ(error, "") << c.arguments;
  } else {
    // The key is looked for with its backquotes, as a bare "h" or "x" would turn up in other
    // words: "browser_show" alone contains an "h".
    EXPECT_NE(error.find(std::string("`") + c.rejected_key + "`"), std::string::npos) << error;
    EXPECT_NE(error.find(c.command), std::string::npos) << error;
  }
}

// The tab limits are exact: 4294967295 is 2^32 - 1 and passes, 4294967296 is one more and fails. A
// null tab counts as absent for browser_show, where the key is optional, and is refused for
// browser_close_tab, where it is required. In the row with both "tab":-1 and "x":"bad" the error
// has to name tab, which fixes the order of reading.
INSTANTIATE_TEST_SUITE_P(
    Cases, Extraction,
    ::testing::Values(
        // Optional keys absent, null, or spelled differently (then absent).
        ExtractionCase{"browser_show", R"({"project":"p","x":10,"y":2.5,"w":-3,"h":0})", nullptr},
        ExtractionCase{"browser_show", R"({"project":"p","tab":null,"newTab":null,"url":null,"x":1,"y":2,"w":3,"h":4})",
                       nullptr},
        ExtractionCase{"browser_show", R"({"project":"p","new_tab":"yes","x":1,"y":2,"w":3,"h":4})", nullptr},
        ExtractionCase{"browser_show", R"({"project":"p","tab":4294967295,"x":1,"y":2,"w":3,"h":4})", nullptr},
        // Numbers must be numbers; the first bad key ends the call.
        ExtractionCase{"browser_show", R"({"project":"p","x":"10","y":2,"w":3,"h":4})", "x"},
        ExtractionCase{"browser_show", R"({"project":"p","x":1,"y":2,"w":3})", "h"},
        ExtractionCase{"browser_show", R"({"project":"p","tab":-1,"x":"bad"})", "tab"},
        ExtractionCase{"browser_show", R"({"project":"p","newTab":1,"x":1,"y":2,"w":3,"h":4})", "newTab"},
        ExtractionCase{"browser_show", R"({"project":"p","url":5,"x":1,"y":2,"w":3,"h":4})", "url"},
        ExtractionCase{"browser_show", R"({"x":1,"y":2,"w":3,"h":4})", "project"},
        // Tab numbers are unsigned 32-bit integers.
        ExtractionCase{"browser_close_tab", R"({"project":"p","tab":4294967295})", nullptr},
        ExtractionCase{"browser_close_tab", R"({"project":"p","tab":0})", nullptr},
        ExtractionCase{"browser_close_tab", R"({"project":"p","tab":-1})", "tab"},
        ExtractionCase{"browser_close_tab", R"({"project":"p","tab":1.5})", "tab"},
        ExtractionCase{"browser_close_tab", R"({"project":"p","tab":4294967296})", "tab"},
        ExtractionCase{"browser_close_tab", R"({"project":"p","tab":"1"})", "tab"},
        ExtractionCase{"browser_close_tab", R"({"project":"p","tab":null})", "tab"},
        ExtractionCase{"browser_close_tab", R"({"project":"p"})", "tab"},
        // Text keys; keys are case-sensitive and extra keys are ignored.
        ExtractionCase{"browser_go", R"({"project":"p"})", "to"},
        ExtractionCase{"browser_go", R"({"project":"p","To":"back"})", "to"},
        ExtractionCase{"browser_go", R"({"project":"p","to":"back","extra":[1]})", nullptr},
        ExtractionCase{"browser_go", R"({"project":1,"to":"back"})", "project"},
        ExtractionCase{"browser_tabs", R"({"project":""})", nullptr},
        ExtractionCase{"browser_bounds", R"({"project":"p","x":1,"y":2,"w":3,"h":true})", "h"},
        ExtractionCase{"browser_cookies", R"({"project":"p"})", "url"},
        ExtractionCase{"browser_forget", R"({"project":"p","host":null})", "host"},
        ExtractionCase{"browser_snapshot", R"({})", "project"}));

// Plain tests may share the name Extraction with the parameterised ones, because those are
// registered under the prefix, as Cases/Extraction.
TEST(Extraction, TakesTheValuesAsTyped) {
  auto show = read_browser_show(
      call_of("browser_show", R"({"project":"p","tab":7,"newTab":true,"url":"x.test","x":10,"y":-20,"w":0.5,"h":1e3})"));
  // Stops the test on a refusal, before show is dereferenced below.
  ASSERT_TRUE(show) << show.error();
  EXPECT_EQ(show->project, "p");
  EXPECT_EQ(show->tab, 7u);
  EXPECT_EQ(show->new_tab, true);
  EXPECT_EQ(show->url, "x.test");
  EXPECT_DOUBLE_EQ(show->bounds.x, 10.0);
  EXPECT_DOUBLE_EQ(show->bounds.y, -20.0);
  EXPECT_DOUBLE_EQ(show->bounds.w, 0.5);
  EXPECT_DOUBLE_EQ(show->bounds.h, 1000.0);
}

}  // namespace
}  // namespace sorv
