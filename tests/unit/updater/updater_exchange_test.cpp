// The updater against a real HTTPS server on the loopback address, with a
// certificate made for the test run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/json_text.hpp"
#include "platform/updater/updater.hpp"
#include "test_signing.hpp"

extern char** environ;

namespace sorv::updater {
namespace {

namespace fs = std::filesystem;
using testing::TestKey;

// Runs program with argv, its output to /dev/null, and waits for it.
int run_program(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Piece {
  std::uint64_t length;
  std::optional<std::uint64_t> total;
};

class UpdaterExchangeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string pattern = (fs::temp_directory_path() / "sorv-updater-exchange-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = new fs::path(pattern);
    fs::create_directory(*folder_ / "files");
    const std::string certificate = (*folder_ / "cert.pem").string();
    const std::string key = (*folder_ / "key.pem").string();
    ASSERT_EQ(run_program({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost",
                           "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1", "-days", "2", "-keyout", key,
                           "-out", certificate}),
              0);

    int to_server[2];
    int from_server[2];
    ASSERT_EQ(pipe(to_server), 0);
    ASSERT_EQ(pipe(from_server), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_server[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_server[1], 1);
    posix_spawn_file_actions_addclose(&actions, to_server[1]);
    posix_spawn_file_actions_addclose(&actions, from_server[0]);
    const std::string script = std::string(SORV_SOURCE_DIR) + "/tests/unit/updater/tls_test_server.py";
    const std::string files = (*folder_ / "files").string();
    const std::string log = (*folder_ / "requests.log").string();
    std::vector<std::string> argv = {"/usr/bin/python3", script, certificate, key, files, log};
    std::vector<char*> args;
    for (auto& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    const int spawned = posix_spawn(&server_pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(to_server[0]);
    close(from_server[1]);
    ASSERT_EQ(spawned, 0);
    server_input_ = to_server[1];
    fcntl(server_input_, F_SETFD, FD_CLOEXEC);

    std::string line;
    char c = 0;
    while (read(from_server[0], &c, 1) == 1 && c != '\n') line += c;
    close(from_server[0]);
    ASSERT_FALSE(line.empty()) << "the test server did not start";
    port_ = std::stoi(line);
  }

  static void TearDownTestSuite() {
    if (server_input_ >= 0) close(server_input_);  // the server ends when its input closes
    if (server_pid_ > 0) waitpid(server_pid_, nullptr, 0);
    if (folder_ != nullptr) fs::remove_all(*folder_);
    delete folder_;
    folder_ = nullptr;
  }

  void SetUp() override {
    ASSERT_GT(port_, 0);
    settings.public_key = signer.public_key_setting();
    settings.running_version = parse_semantic_version("2.5.2").value();
    settings.certificate_authorities = *folder_ / "cert.pem";
    fs::remove(*folder_ / "requests.log");
  }

  static std::string address(const std::string& path) { return "https://127.0.0.1:" + std::to_string(port_) + path; }

  static void serve(const std::string& name, const std::string& content) {
    std::ofstream(*folder_ / "files" / name, std::ios::binary) << content;
  }

  // The requests the server has seen, oldest first.
  static std::vector<Json> requests() {
    std::vector<Json> seen;
    std::ifstream log(*folder_ / "requests.log");
    for (std::string line; std::getline(log, line);) seen.push_back(Json::parse(line));
    return seen;
  }

  Result<std::optional<AvailableUpdate>> check(const std::string& endpoint) {
    return check_for_update(settings, parse_url(endpoint).value());
  }

  static std::string random_bytes(std::size_t size) {
    std::mt19937 random(11);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    bytes[0] = 'M';
    bytes[1] = 'Z';
    return bytes;
  }

  Result<std::string> download(const AvailableUpdate& update, std::vector<Piece>& pieces) {
    return download_verified(settings, update, [&pieces](std::uint64_t length, std::optional<std::uint64_t> total) {
      pieces.push_back({length, total});
    });
  }

  TestKey signer = TestKey::generate();
  UpdaterSettings settings;

  static inline fs::path* folder_ = nullptr;
  static inline pid_t server_pid_ = 0;
  static inline int server_input_ = -1;
  static inline int port_ = 0;
};

TEST_F(UpdaterExchangeTest, FindsANewerReleaseThroughTheFilledInEndpoint) {
  serve("windows-x86_64-nsis.json", R"({"version":"v2.6.0","notes":"Faster start.","pub_date":"2024-05-01T12:00:00Z",
    "platforms":{"windows-x86_64":{"url":"https://u.example/plain.exe","signature":"plain"},
                 "windows-x86_64-nsis":{"url":"https://u.example/setup.exe","signature":"c2ln"}}})");
  auto update = check(address("/files/{{target}}-{{arch}}-{{bundle_type}}.json?from={{current_version}}"));
  ASSERT_TRUE(update.has_value()) << update.error();
  ASSERT_TRUE(update->has_value());
  EXPECT_EQ((*update)->version, "2.6.0");
  EXPECT_EQ((*update)->notes, "Faster start.");
  EXPECT_EQ((*update)->package_url, "https://u.example/setup.exe");
  EXPECT_EQ((*update)->signature, "c2ln");

  auto seen = requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]["path"], "/files/windows-x86_64-nsis.json?from=2.5.2");
  EXPECT_EQ(seen[0]["accept"], "application/json");
  EXPECT_EQ(seen[0]["user_agent"], settings.user_agent);
}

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

  serve("current.json", R"({"version":"2.5.2","platforms":{"linux-x86_64":{"url":"https://u.example/a","signature":"s"}}})");
  auto current = check(address("/files/current.json"));
  ASSERT_TRUE(current.has_value()) << current.error();
  EXPECT_FALSE(current->has_value());
}

TEST_F(UpdaterExchangeTest, AnswersByStatusAndBody) {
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
  EXPECT_TRUE(not_json.error().starts_with("the update manifest is not valid JSON: ")) << not_json.error();
}

TEST_F(UpdaterExchangeTest, RefusesInsecureManifestsAndUntrustedServers) {
  auto plain = check("http://127.0.0.1:" + std::to_string(port_) + "/files/anything.json");
  ASSERT_FALSE(plain.has_value());
  EXPECT_EQ(plain.error(), "The configured updater endpoint must use a secure protocol like `https`.");
  EXPECT_TRUE(requests().empty());

  // A redirect must not carry the manifest request over to plain http.
  serve("release.json", R"({"version":"2.6.0","url":"https://u.example/a.exe","signature":"s"})");
  auto redirected = check(address("/to-plain-http/files/release.json"));
  ASSERT_FALSE(redirected.has_value());
  EXPECT_TRUE(redirected.error().starts_with("fetching the update manifest failed: ")) << redirected.error();

  // With only the system's authorities the test's certificate is not trusted.
  settings.certificate_authorities.reset();
  auto untrusted = check(address("/files/release.json"));
  ASSERT_FALSE(untrusted.has_value());
  EXPECT_TRUE(untrusted.error().starts_with("fetching the update manifest failed: ")) << untrusted.error();
  EXPECT_NE(untrusted.error().find("certificate"), std::string::npos) << untrusted.error();

  auto unreachable = check("https://127.0.0.1:1/latest.json");
  ASSERT_FALSE(unreachable.has_value());
  EXPECT_TRUE(unreachable.error().starts_with("fetching the update manifest failed: ")) << unreachable.error();
}

TEST_F(UpdaterExchangeTest, DownloadsAndVerifiesWithAndWithoutContentLength) {
  const std::string package = random_bytes(300000);
  serve("setup.exe", package);
  const AvailableUpdate signed_update{
      .version = "2.6.0",
      .package_url = "",
      .signature = signer.sign(package, "timestamp:1\tfile:setup.exe\tversion:2.6.0"),
  };
  struct Case {
    const char* path;
    std::optional<std::uint64_t> total;
  };
  const Case cases[] = {{"/files/setup.exe", package.size()}, {"/chunked/setup.exe", std::nullopt}};
  for (const auto& c : cases) {
    AvailableUpdate update = signed_update;
    update.package_url = address(c.path);
    std::vector<Piece> pieces;
    auto downloaded = download(update, pieces);
    ASSERT_TRUE(downloaded.has_value()) << c.path << ": " << downloaded.error();
    EXPECT_EQ(*downloaded, package) << c.path;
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
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0]["accept"], "application/octet-stream");
  EXPECT_EQ(seen[1]["user_agent"], settings.user_agent);
}

TEST_F(UpdaterExchangeTest, DownloadFailsOnStatusOrSignature) {
  const std::string package = random_bytes(5000);
  serve("signed.exe", package);
  std::vector<Piece> pieces;

  AvailableUpdate missing{.version = "2.6.0", .package_url = address("/status/404"), .signature = signer.sign(package, "version:2.6.0")};
  auto not_found = download(missing, pieces);
  ASSERT_FALSE(not_found.has_value());
  EXPECT_EQ(not_found.error(), "Download request failed with status: 404 Not Found");
  EXPECT_TRUE(pieces.empty());  // an error page is no part of the package

  AvailableUpdate other_version{.version = "2.6.0", .package_url = address("/files/signed.exe"),
                                .signature = signer.sign(package, "version:2.5.9")};
  auto downgraded = download(other_version, pieces);
  ASSERT_FALSE(downgraded.has_value());
  EXPECT_TRUE(downgraded.error().starts_with("The update was signed for version 2.5.9 but")) << downgraded.error();

  AvailableUpdate unsigned_version{.version = "2.6.0", .package_url = address("/files/signed.exe"),
                                   .signature = signer.sign(package, "timestamp:1")};
  EXPECT_FALSE(download(unsigned_version, pieces).has_value());
  settings.require_signed_version = false;
  EXPECT_TRUE(download(unsigned_version, pieces).has_value());

  AvailableUpdate other_package{.version = "2.6.0", .package_url = address("/files/signed.exe"),
                                .signature = signer.sign(package + "x", "version:2.6.0")};
  EXPECT_FALSE(download(other_package, pieces).has_value());
}

}  // namespace
}  // namespace sorv::updater
