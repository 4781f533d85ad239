/*
 * Drives EngineWatch, which takes the engine's output in pieces, looks for the line that announces
 * the office address, loads that address in "main", and keeps a tail of the output for the failure
 * page shown when the engine ends. Most tests feed it by hand through on_output and on_terminated
 * and read the effects from the fake platform; one runs the whole task on a channel of process
 * events. The announcement is the turning point: before it the tail keeps the earliest output,
 * after it the latest.
 */
#include "lib/engine_watch.hpp"

#include <gtest/gtest.h>

#include "lib/engine_state.hpp"
#include "lib/failure_page.hpp"
#include "support/fake_platform.hpp"

namespace sorv {
namespace {

// The line break belongs to the line and not to the address: the tests expect the stored address
// without "\r\n".
const std::string office_line = std::string(office_marker) + "http://127.0.0.1:5123/\r\n";

class EngineWatchTest : public ::testing::Test {
 protected:
  EngineWatchTest() { fake.platform.add_window("main"); }

  std::optional<std::string> office_url() {
    // The guard lives until the function returns, and the text is copied into the result before
    // the guard is released.
    auto stored = fake.app->state<OfficeUrl>().address->lock();
    if (!*stored) return std::nullopt;
    return (*stored)->text();
  }

  // Has to stay above watch: members are initialised in the order of declaration, and watch is
  // built from fake.app.
  testing::FakeApp fake;
  EngineWatch watch{fake.app, std::chrono::nanoseconds(0)};
};

TEST_F(EngineWatchTest, AnnouncementSendsMainToTheOfficeOnce) {
  watch.on_output("engine starting\n");
  watch.on_output(office_line);

  EXPECT_TRUE(watch.started());
  EXPECT_EQ(office_url(), "http://127.0.0.1:5123/");
  auto loads = fake.platform.loads();
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_EQ(loads[0].label, "main");
  EXPECT_EQ(loads[0].url, "http://127.0.0.1:5123/");
  EXPECT_EQ(watch.tail(), "engine starting\n") << "the announcing piece stays out of the tail";

  // A second announcement is ordinary output.
  const std::string again = std::string(office_marker) + "http://127.0.0.1:9999/\n";
  watch.on_output(again);
  EXPECT_EQ(office_url(), "http://127.0.0.1:5123/");
  EXPECT_EQ(fake.platform.loads().size(), 1u);
  EXPECT_EQ(watch.tail(), "engine starting\n" + again);
}

TEST_F(EngineWatchTest, MarkerIsFoundAfterOtherTextOnTheLine) {
  watch.on_output("[info] " + office_line);
  EXPECT_EQ(office_url(), "http://127.0.0.1:5123/");
}

TEST_F(EngineWatchTest, UnparsableAddressIsIgnoredAndLookedForAgain) {
  // The marker is found but no address follows it, so the search is not used up: started() stays
  // false and the next announcement counts.
  watch.on_output(std::string(office_marker) + "not a url\n");
  EXPECT_FALSE(watch.started());
  EXPECT_EQ(watch.tail(), "") << "the piece with the marker never reaches the tail";
  EXPECT_TRUE(fake.platform.loads().empty());

  watch.on_output(office_line);
  EXPECT_TRUE(watch.started());
}

TEST_F(EngineWatchTest, WithoutMainWebViewTheOfficeWaits) {
  // With no "main" to load the address in, the announcement has no effect: the address is not
  // stored either.
  fake.platform.remove_window("main");
  watch.on_output(office_line);
  EXPECT_FALSE(watch.started());
  EXPECT_EQ(office_url(), std::nullopt);
}

TEST_F(EngineWatchTest, TailBeforeTheOfficeKeepsTheFirstOutput) {
  // The size is tested before a piece is added, not after. At 3999 bytes the next piece still goes
  // in whole, giving 3999 + 500 = 4499, and from then on nothing is added.
  watch.on_output(std::string(3999, 'a'));
  watch.on_output(std::string(500, 'b'));
  EXPECT_EQ(watch.tail().size(), 4499u) << "a piece is appended while the tail is below 4000 bytes";
  watch.on_output("dropped\n");
  EXPECT_EQ(watch.tail().size(), 4499u);
}

TEST_F(EngineWatchTest, TailAfterTheOfficeIsCutToItsLast3000Bytes) {
  watch.on_output(office_line);
  // The announcement left the tail empty, so these 4000 bytes are all of it. The "y" makes 4001,
  // which is past the limit, and the cut leaves the last 3000: 2999 times "x" and the "y". Cutting
  // to less than the limit means that not every later piece causes a cut.
  watch.on_output(std::string(4000, 'x'));
  EXPECT_EQ(watch.tail().size(), 4000u) << "4000 bytes is not yet past the limit";
  watch.on_output("y");
  EXPECT_EQ(watch.tail(), std::string(2999, 'x') + "y");
}

TEST_F(EngineWatchTest, CutNeverSplitsACharacter) {
  watch.on_output(office_line);
  // 1000 ASCII bytes, then a three-byte character straddling the cut point
  // (tail length 4001 - 3000 = 1001, inside the character), then the rest.
  const std::string arrow = "\xE2\x86\x92";
  // 1000 + 3 + 2998 = 4001 bytes, one past the limit. The arrow takes up bytes 1000 to 1002, so
  // the cut moves from 1001 to 1003 and leaves 2998 bytes, two fewer than the usual 3000.
  watch.on_output(std::string(1000, 'a') + arrow + std::string(2998, 'b'));
  EXPECT_EQ(watch.tail(), std::string(2998, 'b')) << "the cut moves forward past the character";
}

TEST_F(EngineWatchTest, InvalidUtf8IsReplaced) {
  // The byte FF occurs nowhere in UTF-8. It becomes U+FFFD, which takes three bytes, so the tail
  // can be longer than the output it came from.
  watch.on_output("bad \xFF byte\n");
  EXPECT_EQ(watch.tail(), "bad \xEF\xBF\xBD byte\n");
}

// Around a line too long for one piece: the watcher reads a notice or an
// announcement only where it has the whole of it.
struct EdgeCase {
  // Becomes part of the test's name, so it has to be unique and made of letters, digits and
  // underscores only.
  const char* name;
  std::string bytes;
  // continues_line means that the piece begins inside a line, line_goes_on that its last line is
  // not finished.
  PieceEdges edges;
  std::size_t notices;
};

// Takes only the parameter interface, since EngineWatchTest is already a testing::Test;
// TestWithParam would add a second one as a base.
class EngineWatchEdges : public EngineWatchTest, public ::testing::WithParamInterface<EdgeCase> {};

const std::string notice_line = std::string(notice_marker) + R"({"title":"t","body":"b"})";

TEST_P(EngineWatchEdges, ReadsNoticesOnlyFromWholeLines) {
  watch.on_output(office_line);
  watch.on_output(GetParam().bytes, GetParam().edges);
  EXPECT_EQ(fake.platform.notifications().size(), GetParam().notices);
  EXPECT_TRUE(watch.tail().ends_with(GetParam().bytes)) << "every piece reaches the tail";
}

// continues_line rules out only the first line of a piece, up to its line break. After "end of the
// long line\n" the notice has a line to itself and counts as 1; without any line break the whole
// piece belongs to the continued line and the count is 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, EngineWatchEdges,
    ::testing::Values(EdgeCase{"whole_line", notice_line + "\n", {}, 1},
                      EdgeCase{"cut_line", notice_line, {.line_goes_on = true}, 0},
                      EdgeCase{"cut_line_that_continues", notice_line, {true, true}, 0},
                      EdgeCase{"marker_inside_a_line", notice_line + "\n", {.continues_line = true}, 0},
                      EdgeCase{"line_after_the_continued_one", "end of the long line\n" + notice_line + "\n",
                               {.continues_line = true}, 1},
                      EdgeCase{"continued_line_without_end", notice_line, {.continues_line = true}, 0}),
    [](const ::testing::TestParamInfo<EdgeCase>& info) { return std::string(info.param.name); });

TEST_F(EngineWatchTest, AnnouncementInAPieceCutShortIsPassedOver) {
  // The flag decides here, even though office_line ends in a line break of its own.
  watch.on_output(office_line, {.line_goes_on = true});
  EXPECT_FALSE(watch.started()) << "the address may go on in the next piece";
  EXPECT_EQ(watch.tail(), "") << "the piece with the marker never reaches the tail";

  // The rest of a long line may announce: what follows the marker runs to
  // the end of the line.
  watch.on_output("...the end of a long line " + office_line, {.continues_line = true});
  EXPECT_TRUE(watch.started());
  EXPECT_EQ(office_url(), "http://127.0.0.1:5123/");
}

struct TerminationCase {
  // Whether the engine announces the office before it ends, which changes both the title and the
  // details of the page.
  bool office_up;
  std::optional<std::int32_t> code;
  const char* title;
  const char* details;
};

class EngineTermination : public EngineWatchTest, public ::testing::WithParamInterface<TerminationCase> {};

TEST_P(EngineTermination, ShowsTheFailurePage) {
  const TerminationCase& c = GetParam();
  watch.on_output("first output\n");
  if (c.office_up) {
    watch.on_output(office_line);
    watch.on_output("last output\n");
  }
  watch.on_terminated(c.code);
  auto scripts = fake.platform.scripts();
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(scripts[0].label, "main");
  // The expected script comes from failure_page_script itself, so these cases check only the two
  // texts. The script around them is spelled out in the FailurePage test.
  EXPECT_EQ(scripts[0].source, failure_page_script(c.title, c.details));
}

// With the office up, the details gain the line about the crash log, and the tail still begins
// with the output from before the announcement.
INSTANTIATE_TEST_SUITE_P(
    Cases, EngineTermination,
    ::testing::Values(TerminationCase{false, 1, "The office could not start.",
                                      "The engine exited (code Some(1)).\nfirst output\n"},
                      TerminationCase{false, std::nullopt, "The office could not start.",
                                      "The engine exited (code None).\nfirst output\n"},
                      TerminationCase{true, -5, "The office stopped. Quit and open the app again.",
                                      "The engine exited (code Some(-5)).\nDetails: ~/.sorv/office-crash.log\n"
                                      "first output\nlast output\n"}));

std::size_t weigh_batch(const ProcessEvents& batch) { return batch.memory_size(); }

TEST_F(EngineWatchTest, TaskCutsTheReadsIntoLinesAndClosesItsChannelAtTheEnd) {
  auto events = std::make_shared<EngineEvents>(fake.app->runtime(), 1 << 20, weigh_batch);
  using Kind = ProcessEvent::Kind;
  // "first out" has no line break and has to wait, while "err\n" is complete and goes ahead of it.
  // "put\nlast" then completes "first output\n" and leaves "last", which never gets a line break
  // and is handed on at the end.
  ProcessEvents first;
  first.add_output(Kind::stdout_piece, "first out");
  first.add_output(Kind::stderr_piece, "err\n");
  ProcessEvents second;
  second.add_output(Kind::stdout_piece, "put\nlast");
  second.add_error("cannot read");
  second.add_stream_end(Kind::stdout_piece);
  second.add_terminated(3);
  ASSERT_TRUE(events->send(std::move(first)));
  ASSERT_TRUE(events->send(std::move(second)));

  // Both batches are already in the channel, the second with the end of the process, so the task
  // can run to its end and wait_idle can return.
  start_async_task(fake.app, watch_engine(fake.app, events));
  fake.app->runtime().wait_idle();
  auto scripts = fake.platform.scripts();
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(scripts[0].source,
            failure_page_script("The office could not start.",
                                "The engine exited (code Some(3)).\nerr\nfirst output\nlast"))
      << "pieces in the order their lines ended, the last bytes a piece of their own, errors left out";
  EXPECT_FALSE(events->send(ProcessEvents{})) << "nothing is taken once the watcher has ended";
}

// Quotes, line breaks and backslashes have to come out as escapes, or a text could end its string
// literal early and break the script. The texts are set through textContent, so the page shows
// them as they are and does not read them as markup.
TEST(FailurePage, ScriptIsOneLineWithTheTextsEncoded) {
  const std::string script = failure_page_script("A \"title\"", "line 1\nline 2\\");
  EXPECT_EQ(script.find('\n'), std::string::npos);
  EXPECT_EQ(script,
            "(() => { const h = document.createElement('h1'), p = document.createElement('pre'); h.textContent = "
            "\"A \\\"title\\\"\"; p.textContent = \"line 1\\nline 2\\\\\"; h.style.cssText = 'font:600 16px "
            "system-ui;color:#ff5d7a'; p.style.cssText = 'white-space:pre-wrap;font:12px/1.5 "
            "ui-monospace,monospace;color:#8d99ab;max-width:640px'; document.body.replaceChildren(h, p); "
            "document.body.style.cssText = "
            "'margin:0;height:100vh;display:grid;place-content:center;gap:8px;background:#0b1018;color:#dfe7f2;"
            "padding:24px'; })();");
}

TEST(ExitCodeText, NamesTheCodeOrItsAbsence) {
  EXPECT_EQ(exit_code_text(1), "Some(1)");
  EXPECT_EQ(exit_code_text(-1), "Some(-1)");
  EXPECT_EQ(exit_code_text(std::nullopt), "None");
}

}  // namespace
}  // namespace sorv
