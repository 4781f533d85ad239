// The updater against a real HTTPS server on the loopback address, with a
// certificate authority made for the test run.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/json_text.hpp"
#include "platform/updater/updater.hpp"
#include "test_signing.hpp"
#include "tls_test_server.hpp"
#include "update_fixtures.hpp"

namespace sorv::updater {
namespace {

namespace fs = std::filesystem;
using testing::TestKey;

// One call of the progress callback: the bytes that arrived in that call, and the full length the
// server announced, which is empty when the answer is chunked.
struct Piece {
  std::uint64_t length;
  std::optional<std::uint64_t> total;
};

// The tests share one server for the whole suite, while the signing key, the settings and the
// download folder are made anew for each test. A test can therefore change `settings` without
// affecting the next one.
class UpdaterExchangeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new testing::TlsTestServer(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  void SetUp() override {
    settings.public_key = signer.public_key_setting();
    settings.running_version = parse_semantic_version("2.5.2").value();
    settings.trusted_authorities = server_->authority();
    // The server outlives each test, so its request log is cleared here. A test that counts
    // requests then sees only its own.
    server_->forget_requests();
    // `mkdtemp` replaces the six X characters in place, so the pattern has to be a writable
    // string. `folder` takes the name only after the call has succeeded.
    std::string pattern = (fs::temp_directory_path() / "sorv-updater-download-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
  }
  void TearDown() override { fs::remove_all(folder); }

  static std::string address(const std::string& path) { return server_->address(path); }
  static void serve(const std::string& name, const std::string& content) { server_->serve(name, content); }
  static std::vector<Json> requests() { return server_->requests(); }

  // The result has two layers. An error means the check itself failed, an empty optional means it
  // worked but there is nothing to install, and only a filled optional describes an update. Tests
  // must assert the outer layer before they look at the inner one.
  Result<std::optional<AvailableUpdate>> check(const std::string& endpoint) {
    return check_for_update(settings, parse_url(endpoint).value());
  }

  // The seed is fixed, so each run produces the same bytes and a failure can be repeated. The
  // first two bytes are then overwritten with the MZ that opens a Windows executable, so `size`
  // must be at least 2.
  static std::string random_bytes(std::size_t size) {
    std::mt19937 random(11);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    bytes[0] = 'M';
    bytes[1] = 'Z';
    return bytes;
  }

  // The downloaded package's bytes; the file is removed, as installing it would.
  Result<std::string> download(const AvailableUpdate& update, std::vector<Piece>& pieces) {
    // Pieces are appended and never cleared. A test that passes the same vector to several
    // downloads accumulates the pieces of all of them.
    auto file = download_verified(
        settings, update,
        [&pieces](std::uint64_t length, std::optional<std::uint64_t> total) { pieces.push_back({length, total}); },
        folder);
    if (!file) return failure(file.error());
    // An `ASSERT_` macro returns without a value, which this function cannot do, so a wrong path
    // is recorded as a non-fatal failure and the read goes ahead.
    EXPECT_EQ(*file, folder / "package");
    std::string bytes = testing::read_file(*file);
    // Removing the file also keeps `folder_contents()` meaningful: whatever it lists after a later
    // failed download was left by that failure, not by an earlier success.
    fs::remove(*file);
    return bytes;
  }

  // Lists only the top level, in no particular order. The tests just ask whether the list is
  // empty.
  std::vector<std::string> folder_contents() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    return names;
  }

  TestKey signer = TestKey::generate();
  UpdaterSettings settings;
  fs::path folder;

  static inline testing::TlsTestServer* server_ = nullptr;
};

TEST_F(UpdaterExchangeTest, FindsANewerReleaseThroughTheFilledInEndpoint) {
  serve("windows-x86_64-nsis.json", R"({"version":"v2.6.0","notes":"Faster start.","pub_date":"2024-05-01T12:00:00Z",
    "platforms":{"windows-x86_64":{"url":"https://u.example/plain.exe","signature":"plain"},
                 "windows-x86_64-nsis":{"url":"https://u.example/setup.exe","signature":"c2ln"}}})");
  // With these settings the placeholders become windows, x86_64, nsis and 2.5.2, so the request
  // goes to the file served above. A placeholder filled in wrongly would ask for a name that was
  // not served here.
  auto update = check(address("/files/{{target}}-{{arch}}-{{bundle_type}}.json?from={{current_version}}"));
  ASSERT_TRUE(update.has_value()) << update.error();
  ASSERT_TRUE(update->has_value());
  EXPECT_EQ((*update)->version, "2.6.0");
  EXPECT_EQ((*update)->notes, "Faster start.");
  // Both platform entries would fit this machine, and the one that also names the bundle type has
  // to win over plain `windows-x86_64`. The leading v of the version is dropped, and the signature
  // is handed on as it stands, since nothing is verified until the download.
  EXPECT_EQ((*update)->package_url, "https://u.example/setup.exe");
  EXPECT_EQ((*update)->signature, "c2ln");

  auto seen = requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]["path"], "/files/windows-x86_64-nsis.json?from=2.5.2");
  EXPECT_EQ(seen[0]["accept"], "application/json");
  EXPECT_EQ(seen[0]["user_agent"], settings.user_agent);
}

// The running version is 2.5.2. A pre-release ranks below its release, so 2.5.2-rc.1 is no update,
// while 3.0.0-alpha is one because its major number is higher. Build metadata counts here:
// 2.5.2+build.1 ranks above 2.5.2, although SemVer precedence ignores it.
TEST_F(UpdaterExchangeTest, ReportsAnUpdateOnlyForAHigherVersion) {
  struct Case {
    const char* version;
    bool update;
  };
  const Case cases[] = {
      {"2.5.2", false}, {"v2.5.2", false},    {"2.5.1", false},       {"2.5.2-rc.1", false},
      {"2.5.3", true},  {"2.5.2+build.1", true}, {"3.0.0-alpha", true},
  };
  for (const auto& c : cases) {
    // These manifests have no `platforms` object, so the address and the signature are taken from
    // the top level. Each round serves its manifest under the same name as the last.
    serve("versions.json", std::string(R"({"version":")") + c.version +
                               R"(","url":"https://u.example/a.exe","signature":"s"})");
    auto update = check(address("/files/versions.json"));
    ASSERT_TRUE(update.has_value()) << c.version << ": " << update.error();
    EXPECT_EQ(update->has_value(), c.update) << c.version;
  }
}

TEST_F(UpdaterExchangeTest, PlatformEntriesAreOnlyLookedUpForANewerRelease) {
  serve("other.json", R"({"version":"2.6.0","platforms":{"linux-x86_64":{"url":"https://u.example/a","signature":"s"}}})");
  auto update = check(address("/files/other.json"));
  ASSERT_FALSE(update.has_value());
  EXPECT_EQ(update.error(),
            "None of the fallback platforms `[\"windows-x86_64-nsis\", \"windows-x86_64\"]` were found in the response "
            "`platforms` object");

  // The same unusable platform entry as above, with only the version lowered to the running one.
  // The missing platform is then no error, so a release for other systems does not disturb a
  // client that is up to date.
  serve("current.json", R"({"version":"2.5.2","platforms":{"linux-x86_64":{"url":"https://u.example/a","signature":"s"}}})");
  auto current = check(address("/files/current.json"));
  ASSERT_TRUE(current.has_value()) << current.error();
  EXPECT_FALSE(current->has_value());
}

TEST_F(UpdaterExchangeTest, AnswersByStatusAndBody) {
  // 204 is the server's way to say there is no update. It counts as a successful check with an
  // empty result, unlike the statuses below.
  auto no_content = check(address("/status/204"));
  ASSERT_TRUE(no_content.has_value()) << no_content.error();
  EXPECT_FALSE(no_content->has_value());

  for (const char* status : {"/status/500", "/status/404", "/status/302"}) {
    auto failed = check(address(status));
    ASSERT_FALSE(failed.has_value()) << status;
    EXPECT_EQ(failed.error(), "Could not fetch a valid release JSON from the remote") << status;
  }

  serve("not-json.json", "<html>maintenance</html>");
  auto not_json = check(address("/files/not-json.json"));
  ASSERT_FALSE(not_json.has_value());
  // Only the start is compared, because the parser's own message follows it.
  EXPECT_TRUE(not_json.error().starts_with("the update manifest is not valid JSON: ")) << not_json.error();
}

TEST_F(UpdaterExchangeTest, RefusesInsecureManifestsAndUntrustedServers) {
  auto plain = check("http://127.0.0.1:" + std::to_string(server_->port()) + "/files/anything.json");
  ASSERT_FALSE(plain.has_value());
  EXPECT_EQ(plain.error(), "The configured updater endpoint must use a secure protocol like `https`.");
  // The empty log shows that the scheme was refused without a request reaching the server.
  EXPECT_TRUE(requests().empty());

  // A redirect must not carry the manifest request over to plain http.
  serve("release.json", R"({"version":"2.6.0","url":"https://u.example/a.exe","signature":"s"})");
  auto redirected = check(address("/to-plain-http/files/release.json"));
  ASSERT_FALSE(redirected.has_value());
  EXPECT_TRUE(redirected.error().starts_with("fetching the update manifest failed: ")) << redirected.error();

  // With only the system's authorities the test's certificate is not trusted.
  settings.trusted_authorities.reset();
  auto untrusted = check(address("/files/release.json"));
  ASSERT_FALSE(untrusted.has_value());
  EXPECT_TRUE(untrusted.error().starts_with("fetching the update manifest failed: ")) << untrusted.error();
  // An unreachable server gives the same opening words, so the message is searched for the
  // certificate to show that trust was the reason. The manifest itself is still being served.
  EXPECT_NE(untrusted.error().find("certificate"), std::string::npos) << untrusted.error();

  // Nothing is expected to listen on port 1, so the connection fails before any certificate
  // matters. That is why the authorities reset above need not be restored.
  auto unreachable = check("https://127.0.0.1:1/latest.json");
  ASSERT_FALSE(unreachable.has_value());
  EXPECT_TRUE(unreachable.error().starts_with("fetching the update manifest failed: ")) << unreachable.error();
}

TEST_F(UpdaterExchangeTest, DownloadsAndVerifiesWithAndWithoutContentLength) {
  const std::string package = random_bytes(300000);
  serve("setup.exe", package);
  // The signature covers the package bytes and a comment of tab-separated fields, from which the
  // signed version is read. The address stays empty here because each case fills in its own.
  const AvailableUpdate signed_update{
      .version = "2.6.0",
      .package_url = "",
      .signature = signer.sign(package, "timestamp:1\tfile:setup.exe\tversion:2.6.0"),
  };
  struct Case {
    const char* path;
    std::optional<std::uint64_t> total;
  };
  // The same bytes are sent twice. With a length, each piece reports a total of 300000; chunked,
  // the total stays empty, and the download has to recognise the end without it.
  const Case cases[] = {{"/files/setup.exe", package.size()}, {"/chunked/setup.exe", std::nullopt}};
  for (const auto& c : cases) {
    AvailableUpdate update = signed_update;
    update.package_url = address(c.path);
    std::vector<Piece> pieces;
    auto downloaded = download(update, pieces);
    ASSERT_TRUE(downloaded.has_value()) << c.path << ": " << downloaded.error();
    EXPECT_EQ(*downloaded, package) << c.path;
    // More than one piece is required, so a callback that fires once at the end would fail. The
    // lengths must add up to 300000, which rules out pieces that are skipped or counted twice.
    ASSERT_GT(pieces.size(), 1u) << c.path;
    std::uint64_t got = 0;
    for (const auto& piece : pieces) {
      EXPECT_GT(piece.length, 0u);
      EXPECT_EQ(piece.total, c.total) << c.path;
      got += piece.length;
    }
    EXPECT_EQ(got, package.size()) << c.path;
  }
  auto seen = requests();
  // One request per download, in the order of the cases: entry 0 had a length, entry 1 was
  // chunked.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0]["accept"], "application/octet-stream");
  EXPECT_EQ(seen[1]["user_agent"], settings.user_agent);
}

TEST_F(UpdaterExchangeTest, DownloadFailsOnStatusOrSignature) {
  const std::string package = random_bytes(5000);
  serve("signed.exe", package);
  std::vector<Piece> pieces;

  // The signature is valid, so the status is the only thing that can fail this download.
  AvailableUpdate missing{.version = "2.6.0", .package_url = address("/status/404"), .signature = signer.sign(package, "version:2.6.0")};
  auto not_found = download(missing, pieces);
  ASSERT_FALSE(not_found.has_value());
  EXPECT_EQ(not_found.error(), "Download request failed with status: 404 Not Found");
  // This has to be checked before the downloads below, which append to the same vector.
  EXPECT_TRUE(pieces.empty());  // an error page is no part of the package
  EXPECT_TRUE(folder_contents().empty());

  // The signature matches the bytes and the key, but its comment says 2.5.9 while 2.6.0 is
  // announced. Without this comparison, an old signed package could be offered as a new release.
  AvailableUpdate other_version{.version = "2.6.0", .package_url = address("/files/signed.exe"),
                                .signature = signer.sign(package, "version:2.5.9")};
  auto downgraded = download(other_version, pieces);
  ASSERT_FALSE(downgraded.has_value());
  EXPECT_TRUE(downgraded.error().starts_with("The update was signed for version 2.5.9 but")) << downgraded.error();

  AvailableUpdate unsigned_version{.version = "2.6.0", .package_url = address("/files/signed.exe"),
                                   .signature = signer.sign(package, "timestamp:1")};
  EXPECT_FALSE(download(unsigned_version, pieces).has_value());
  // The same update is tried on both sides of this line, so the setting alone decides. It stays
  // off for the rest of the test, which does not matter below because that signature does name its
  // version.
  settings.require_signed_version = false;
  EXPECT_TRUE(download(unsigned_version, pieces).has_value());

  // The signature was made over 5001 bytes and the server sends 5000, so the version agrees and
  // only the content check can fail.
  AvailableUpdate other_package{.version = "2.6.0", .package_url = address("/files/signed.exe"),
                                .signature = signer.sign(package + "x", "version:2.6.0")};
  EXPECT_FALSE(download(other_package, pieces).has_value());
  EXPECT_TRUE(folder_contents().empty()) << "a package that fails is removed";
}

const char* const signed_for_other_version =
    "The update was signed for version 2.6.0 but the update endpoint announced version 2.7.0. The endpoint response "
    "may have been tampered with to force installing a different release.";

TEST_F(UpdaterExchangeTest, VerifiesPackagesSignedWithTheMinisignTool) {
  // Replaces the key generated for this test. The fixtures were signed beforehand, so the
  // generated key could not verify them.
  settings.public_key = testing::release_public_key();
  for (const char* name : {"setup-2.6.0.exe", "setup-2.6.0-tampered.exe", "setup-2.6.0.zip"}) {
    serve(name, testing::fixture(name));
  }
  struct Case {
    const char* package;
    const char* signature;
    const char* announced;
    std::string error;  // empty: verified
  };
  // The first three cases must pass: an executable with either signature form, and a zip. Each of
  // the others changes one thing, the package bytes, the signing key, the version comment or the
  // announced version, and expects the exact message for it.
  const Case cases[] = {
      {"setup-2.6.0.exe", "setup-2.6.0.exe.minisig", "2.6.0", ""},
      {"setup-2.6.0.exe", "setup-2.6.0.exe.legacy.minisig", "2.6.0", ""},
      {"setup-2.6.0.zip", "setup-2.6.0.zip.minisig", "2.6.0", ""},
      {"setup-2.6.0-tampered.exe", "setup-2.6.0.exe.minisig", "2.6.0", "the update package does not match its signature"},
      {"setup-2.6.0-tampered.exe", "setup-2.6.0.exe.legacy.minisig", "2.6.0",
       "the update package does not match its signature"},
      {"setup-2.6.0.exe", "setup-2.6.0.exe.other-key.minisig", "2.6.0",
       "the update was signed with key EBD869F5E311CA91, not with the updater's key F6861906D2A02012"},
      {"setup-2.6.0.exe", "setup-2.6.0.exe.no-version.minisig", "2.6.0",
       "The update signature does not specify the version it was signed for, which `requireSignedVersion` requires. "
       "Re-sign and re-publish this release, or disable `requireSignedVersion`."},
      {"setup-2.6.0.exe", "setup-2.6.0.exe.minisig", "2.7.0", signed_for_other_version},
  };
  for (const auto& c : cases) {
    const std::string what = std::string(c.package) + " with " + c.signature + " for " + c.announced;
    // Only the packages are served. The signature travels inside the update, as the base64 text of
    // the whole signature file.
    const AvailableUpdate update{.version = c.announced,
                                 .package_url = address("/chunked/") + c.package,
                                 .signature = testing::fixture_base64(c.signature)};
    // A fresh vector for each case, so the check for arrived pieces below cannot be satisfied by
    // an earlier case.
    std::vector<Piece> pieces;
    auto downloaded = download(update, pieces);
    if (c.error.empty()) {
      ASSERT_TRUE(downloaded.has_value()) << what << ": " << downloaded.error();
      EXPECT_EQ(*downloaded, testing::fixture(c.package)) << what;
    } else {
      ASSERT_FALSE(downloaded.has_value()) << what;
      EXPECT_EQ(downloaded.error(), c.error) << what;
      EXPECT_FALSE(pieces.empty()) << what << ": checked only once the package had arrived";
      EXPECT_TRUE(folder_contents().empty()) << what << ": a package that fails is removed";
    }
  }
}

TEST_F(UpdaterExchangeTest, CapsWhatTheServerCanMakeItKeep) {
  // The shipped bounds, whatever a test below sets.
  const UpdaterSettings shipped;
  // 8 << 20 is 8388608 and 1 << 30 is 1073741824, the numbers that appear in the error messages
  // below.
  EXPECT_EQ(shipped.largest_manifest, 8u << 20);
  EXPECT_EQ(shipped.largest_package, 1u << 30);

  // The package's announced length is refused before any of it is kept.
  const AvailableUpdate huge{.version = "2.6.0", .package_url = address("/huge-length"), .signature = "unused"};
  std::vector<Piece> pieces;
  auto refused = download(huge, pieces);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "the update package is larger than the 1073741824 bytes the updater accepts");
  EXPECT_TRUE(pieces.empty());
  EXPECT_TRUE(folder_contents().empty());

  // A manifest without a length is cut off once it passes 8 MiB.
  serve("long.json", R"({"version":"2.6.0","notes":")" + std::string((8u << 20) + 1, 'n') + R"("})");
  auto long_manifest = check(address("/chunked/long.json"));
  ASSERT_FALSE(long_manifest.has_value());
  EXPECT_EQ(long_manifest.error(), "the update manifest is larger than the 8388608 bytes the updater accepts");

  // So is a package, and what had arrived goes with it.
  settings.largest_package = 100000;
  const std::string package = random_bytes(300000);
  serve("long.exe", package);
  // The signature is right for the full package, which leaves the size as the only reason to
  // refuse it.
  const AvailableUpdate long_package{.version = "2.6.0", .package_url = address("/chunked/long.exe"),
                                     .signature = signer.sign(package, "version:2.6.0")};
  auto cut_off = download(long_package, pieces);
  ASSERT_FALSE(cut_off.has_value());
  EXPECT_EQ(cut_off.error(), "the update package is larger than the 100000 bytes the updater accepts");
  EXPECT_TRUE(folder_contents().empty());
}

TEST_F(UpdaterExchangeTest, BoundsEndAServerThatNeverAnswers) {
  const UpdaterSettings shipped;
  EXPECT_EQ(shipped.connect_bound, std::chrono::seconds(30));
  EXPECT_EQ(shipped.stall_bound, std::chrono::seconds(120));

  // Both bounds drop to one second so that the four cases end quickly. The shipped values were
  // checked on a separate object, which this does not touch.
  settings.connect_bound = std::chrono::seconds(1);
  settings.stall_bound = std::chrono::seconds(1);
  const std::string package = random_bytes(300000);
  serve("stalled.exe", package);
  const std::string silent_socket = "https://127.0.0.1:" + std::to_string(server_->silent_port()) + "/office/latest.json";
  struct Case {
    const char* name;
    bool manifest;  // else the package
    std::string url;
  };
  // Each case stops the exchange at a later point: during the TLS handshake, after the manifest
  // request, after the package request, and in the middle of the package body.
  const Case cases[] = {
      {"no handshake", true, silent_socket},
      {"no answer to the manifest request", true, address("/silent/office/latest.json")},
      {"no answer to the package request", false, address("/silent/setup.exe")},
      {"the package stops half way", false, address("/stall/stalled.exe")},
  };
  for (const auto& c : cases) {
    // A steady clock, because a change of the system time during the wait would distort the
    // measurement.
    const auto started = std::chrono::steady_clock::now();
    std::string error;
    if (c.manifest) {
      auto checked = check(c.url);
      ASSERT_FALSE(checked.has_value()) << c.name;
      error = checked.error();
      EXPECT_TRUE(error.starts_with("fetching the update manifest failed: ")) << c.name << ": " << error;
    } else {
      std::vector<Piece> pieces;
      auto downloaded = download(
          AvailableUpdate{.version = "2.6.0", .package_url = c.url, .signature = signer.sign(package, "version:2.6.0")},
          pieces);
      ASSERT_FALSE(downloaded.has_value()) << c.name;
      error = downloaded.error();
      EXPECT_TRUE(error.starts_with("fetching the update package failed: ")) << c.name << ": " << error;
      // For the package that stops half way, this also shows that the part already received is not
      // left behind.
      EXPECT_TRUE(folder_contents().empty()) << c.name;
    }
    // Far below the shipped bounds, far above the ones set here.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20)) << c.name;
  }
}

}  // namespace
}  // namespace sorv::updater
