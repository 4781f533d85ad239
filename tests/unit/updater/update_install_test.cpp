// The whole download and hand-off of an update, against the HTTPS test
// server: what is left on disk afterwards, and what the installer gets.
#include "platform/updater/update_install.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/updater/installer_hand_off.hpp"
#include "test_signing.hpp"
#include "tls_test_server.hpp"
#include "update_fixtures.hpp"

namespace sorv::updater {
namespace {

namespace fs = std::filesystem;
using testing::fixture;
using testing::fixture_base64;
using testing::TestKey;

// One server process is shared by the tests of the suite, while each test gets its own temporary
// root, settings and records. Files a test adds with serve() therefore stay available to later
// tests, but nothing under root does.
class UpdateInstallTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new testing::TlsTestServer();
    for (const char* name : {"setup-2.6.0.exe", "setup-2.6.0-tampered.exe", "setup-2.6.0.zip"}) {
      server_->serve(name, fixture(name));
    }
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "sorv-update-install-XXXXXX").string();
    // A fatal failure here makes GoogleTest skip the test body, so no test runs with an empty
    // root.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
    settings.public_key = testing::release_public_key();
    settings.running_version = parse_semantic_version("2.5.2").value();
    // The server's certificate comes from an authority made for this run, so the download can only
    // succeed when the updater is told to trust that authority.
    settings.trusted_authorities = server_->authority();
    settings.temporary_root = root;
  }
  void TearDown() override { fs::remove_all(root); }

  static AvailableUpdate update_of(const std::string& package, const std::string& signature) {
    return AvailableUpdate{.version = "2.6.0", .package_url = server_->address("/files/" + package),
                           .signature = signature};
  }

  Status install(const AvailableUpdate& update) {
    return download_and_install(settings, update, [this](std::uint64_t piece, std::optional<std::uint64_t>) {
      received += piece;
    }, [this](const fs::path& installer) -> Status {
      handed_over.push_back(installer);
      return hand_off_answer;
    });
  }

  // Every path under the temporary root, relative to it.
  std::vector<std::string> left_behind() const {
    std::vector<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(root)) paths.push_back(fs::relative(entry, root).string());
    // Directory iteration has no fixed order, so the paths are sorted to compare with a literal
    // list. Folders are listed as well as files, which lets an empty leftover folder show up.
    std::sort(paths.begin(), paths.end());
    return paths;
  }

  UpdaterSettings settings;
  fs::path root;
  std::uint64_t received = 0;
  std::vector<fs::path> handed_over;
  // A default Status means success, so a test that leaves this alone simulates an installer that
  // started.
  Status hand_off_answer;

  static inline testing::TlsTestServer* server_ = nullptr;
};

TEST_F(UpdateInstallTest, HandsOverTheInstallerAloneInAFolderOfItsOwn) {
  struct Case {
    const char* package;
    const char* signature;
    std::string installer_name;
    std::string installer;
  };
  // For the archive the expected content is spelled out, because the installer is the unpacked
  // member and not the served file. The zero byte is added as a string of its own, since a zero
  // inside the literal would end the text there.
  const Case cases[] = {
      {"setup-2.6.0.exe", "setup-2.6.0.exe.minisig", "installer.exe", fixture("setup-2.6.0.exe")},
      {"setup-2.6.0.exe", "setup-2.6.0.exe.legacy.minisig", "installer.exe", fixture("setup-2.6.0.exe")},
      {"setup-2.6.0.zip", "setup-2.6.0.zip.minisig", "SORV Office Setup 2.6.0.exe",
       "MZ\x90" + std::string(1, '\0') + " SORV Office 2.6.0 installer, unpacked from its archive\n"},
  };
  for (const auto& c : cases) {
    // The cases run on one fixture object, so the records of the previous case have to be cleared
    // or the counts below would add up.
    handed_over.clear();
    received = 0;
    auto installed = install(update_of(c.package, fixture_base64(c.signature)));
    ASSERT_TRUE(installed.has_value()) << c.package << ": " << installed.error();
    // The pieces must sum to the size of the package as downloaded, which for the zip is the
    // archive and not the installer inside it.
    EXPECT_EQ(received, fixture(c.package).size()) << c.package;
    ASSERT_EQ(handed_over.size(), 1u) << c.package;
    const fs::path folder = handed_over[0].parent_path().parent_path();
    EXPECT_EQ(folder.parent_path(), root) << c.package;
    EXPECT_TRUE(folder.filename().string().starts_with("sorv-update-")) << folder;
    EXPECT_EQ(handed_over[0].filename(), c.installer_name) << c.package;
    EXPECT_EQ(testing::read_file(handed_over[0]), c.installer) << c.package;
    // The installer runs from there: the folder stays, with nothing else in it.
    const std::string name = folder.filename().string();
    EXPECT_EQ(left_behind(), (std::vector<std::string>{name, name + "/installer", name + "/installer/" + c.installer_name}))
        << c.package;
    // The mask drops special bits such as set-group-ID, which a folder can inherit from its
    // parent; what remains must be 0700, access for the owner alone.
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all) << c.package;
    // left_behind() lists the whole root, so this case's folder must go before the next case
    // compares its list.
    fs::remove_all(folder);
  }
}

// Each case stops at a different point, from the address of the package to the start of the
// installer, and the temporary root must be empty after each of them.
TEST_F(UpdateInstallTest, LeavesNothingBehindWhenItGoesNoFurther) {
  // The last checks are reached only by a package whose signature holds. The two made-up packages
  // are therefore signed with a fresh key, and their cases give the updater that key in place of
  // the release key.
  const TestKey other_signer = TestKey::generate();
  server_->serve("notes.txt", "release notes, not an installer");
  server_->serve("broken.zip", "PK\x03\x04 cut short");
  struct Case {
    const char* name;
    AvailableUpdate update;
    std::string error;
    // Besides being the answer of the hand-off, this marks how far the case gets: success is left
    // in place where the hand-off must not be reached at all.
    Status hand_off = {};
    std::string public_key = testing::release_public_key();
  };
  const std::string good_signature = fixture_base64("setup-2.6.0.exe.minisig");
  // The texts passed to sign() must equal the served contents byte for byte, or these cases would
  // fail on the signature before reaching the format check or the archive reader.
  const Case cases[] = {
      {"no such package", update_of("missing.exe", good_signature), "Download request failed with status: 404 Not Found"},
      {"tampered", update_of("setup-2.6.0-tampered.exe", good_signature),
       "the update package does not match its signature"},
      {"another key", update_of("setup-2.6.0.exe", fixture_base64("setup-2.6.0.exe.other-key.minisig")),
       "the update was signed with key EBD869F5E311CA91, not with the updater's key F6861906D2A02012"},
      {"no package address", {.version = "2.6.0", .package_url = "not an address", .signature = good_signature},
       "relative URL without a base"},
      {"not an installer", update_of("notes.txt", other_signer.sign("release notes, not an installer", "version:2.6.0")),
       "invalid updater binary format", {}, other_signer.public_key_setting()},
      {"a broken archive", update_of("broken.zip", other_signer.sign("PK\x03\x04 cut short", "version:2.6.0")),
       "the update archive cannot be read: ", {}, other_signer.public_key_setting()},
      {"the installer does not start", update_of("setup-2.6.0.exe", good_signature),
       "failed to start xdg-open: No such file or directory",
       failure("failed to start xdg-open: No such file or directory")},
  };
  for (const auto& c : cases) {
    handed_over.clear();
    settings.public_key = c.public_key;
    hand_off_answer = c.hand_off;
    auto installed = install(c.update);
    ASSERT_FALSE(installed.has_value()) << c.name;
    // Only the start is compared, because the archive case gives just the fixed beginning of its
    // message.
    EXPECT_TRUE(installed.error().starts_with(c.error)) << c.name << ": " << installed.error();
    // A case with a failing hand-off expects exactly one call, so its error is known to come from
    // there; the others expect none.
    EXPECT_EQ(handed_over.size(), c.hand_off ? 0u : 1u) << c.name;
    EXPECT_TRUE(left_behind().empty()) << c.name << ": " << ::testing::PrintToString(left_behind());
  }
}

// The temporary root itself is not created on demand: a missing one ends the update with an error
// naming the folder, before any hand-off.
TEST_F(UpdateInstallTest, FailsWithoutATemporaryFolder) {
  settings.temporary_root = root / "missing";
  auto installed = install(update_of("setup-2.6.0.exe", fixture_base64("setup-2.6.0.exe.minisig")));
  ASSERT_FALSE(installed.has_value());
  EXPECT_EQ(installed.error(),
            "cannot make a folder for the update in " + (root / "missing").string() + ": No such file or directory");
  EXPECT_TRUE(handed_over.empty());
}

TEST(InstallerHandOff, ReportsAnOpenerThatCannotStart) {
  // With no xdg-open to be found the program must go on, not end.
  const char* path = std::getenv("PATH");
  // The value is copied because setenv may invalidate the pointer that getenv returned.
  const std::string saved = path != nullptr ? path : "";
  ASSERT_EQ(setenv("PATH", "/nonexistent", 1), 0);
  auto handed = open_installer_and_exit("/nonexistent/installer.exe");
  // PATH belongs to the whole process, so it is put back before the assertions, which can leave
  // the test early.
  setenv("PATH", saved.c_str(), 1);
  ASSERT_FALSE(handed.has_value());
  EXPECT_EQ(handed.error(), "failed to start xdg-open: No such file or directory");
}

}  // namespace
}  // namespace sorv::updater
