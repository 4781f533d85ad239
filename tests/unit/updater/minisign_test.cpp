/*
 * Checks the verification of minisign signatures on update packages, and the comparison of the
 * version named in the trusted comment with the one the endpoint announced. Most tests sign with a
 * freshly generated TestKey, then change the package, the signature text or the key and expect a
 * refusal. Because signer and verifier could share a misunderstanding, two further tests tie them
 * to the real minisign tool: stored signatures must verify here, and signatures made here must
 * satisfy the tool. Signatures and public keys are passed as base64 of the complete minisign file
 * text.
 */
#include "platform/updater/minisign.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/updater/signed_version.hpp"
#include "test_signing.hpp"
#include "update_fixtures.hpp"

// Handed to posix_spawnp so that the child inherits our environment; POSIX leaves it to the
// program to declare this variable.
extern char** environ;

namespace sorv::updater {
namespace {

namespace fs = std::filesystem;
using testing::base64;
using testing::SignatureForm;
using testing::TestKey;

// The exit status of program run with argv, its output dropped; -1 when it
// could not run.
int run_program(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  // posix_spawnp wants pointers to non-const characters. They point into argv, which outlives the
  // call.
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  // The argument array must end with a null pointer.
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // Searches PATH for the program, so a bare name such as "minisign" is enough.
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  // Waits for the child, which also keeps it from lingering as a zombie.
  waitpid(pid, &status, 0);
  // A child ended by a signal has no exit status and counts as -1, like one that could not start.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const std::string package = "MZ\x90\x00 the installer of release 2.6.0";
// Fields are separated by tabs, which is what the version check later relies on.
const std::string comment = "timestamp:1714561234\tfile:setup.exe\tversion:2.6.0";

class MinisignTest : public ::testing::Test {
 protected:
  // googletest builds a new fixture object for each test, so each one signs with its own key pair.
  TestKey key = TestKey::generate();
};

TEST_F(MinisignTest, AcceptsBothSignatureFormsAndGivesTheTrustedComment) {
  for (auto form : {SignatureForm::prehashed, SignatureForm::legacy}) {
    auto verified = verify_minisign(package, key.sign(package, comment, form), key.public_key_setting());
    ASSERT_TRUE(verified.has_value()) << verified.error();
    // A successful check returns the trusted comment itself, from which the signed version can
    // then be read.
    EXPECT_EQ(*verified, comment);
  }
}

TEST_F(MinisignTest, RefusesASignatureByAnotherKey) {
  const TestKey other = TestKey::generate();
  auto verified = verify_minisign(package, other.sign(package, comment), key.public_key_setting());
  ASSERT_FALSE(verified.has_value());
  EXPECT_NE(verified.error().find("key"), std::string::npos) << verified.error();

  // Same key id, different key: the id alone must not be trusted.
  TestKey impostor = TestKey::generate();
  // With the id copied, the comparison of key ids passes and only the signature check itself can
  // refuse.
  impostor.key_id = key.key_id;
  EXPECT_FALSE(verify_minisign(package, impostor.sign(package, comment), key.public_key_setting()).has_value());
}

TEST_F(MinisignTest, RefusesATamperedPackageInEitherForm) {
  std::string tampered = package;
  // Changes a single bit and keeps the length, so a comparison of sizes would not notice.
  tampered.back() ^= 1;
  for (auto form : {SignatureForm::prehashed, SignatureForm::legacy}) {
    auto verified = verify_minisign(tampered, key.sign(package, comment, form), key.public_key_setting());
    EXPECT_FALSE(verified.has_value());
  }
}

TEST_F(MinisignTest, RefusesATamperedTrustedComment) {
  std::string file = key.signature_file(package, comment);
  // Both texts are 13 characters long, so only the version digit changes. The package signature
  // still matches; the refusal has to come from the second signature, which covers the trusted
  // comment.
  file.replace(file.find("version:2.6.0"), 13, "version:2.7.0");
  auto verified = verify_minisign(package, base64(file), key.public_key_setting());
  ASSERT_FALSE(verified.has_value());
  EXPECT_NE(verified.error().find("trusted comment"), std::string::npos) << verified.error();
}

TEST_F(MinisignTest, RefusesALegacySignatureLabelledPrehashed) {
  // Relabelling must not let a signature over the raw package pass as one over its hash.
  std::string file = key.signature_file(package, comment, SignatureForm::legacy);
  // The second line of a signature file holds the base64 of the algorithm tag, the key id and the
  // signature.
  const auto line_start = file.find('\n') + 1;
  const auto line_end = file.find('\n', line_start);
  auto binary = decode_base64(file.substr(line_start, line_end - line_start), "line");
  ASSERT_TRUE(binary.has_value());
  // In the minisign format "Ed" marks a signature over the package itself and "ED" one over its
  // BLAKE2b hash. Only these two bytes change; the signature after them stays as it was.
  binary->replace(0, 2, "ED");
  file.replace(line_start, line_end - line_start, base64(*binary));
  EXPECT_FALSE(verify_minisign(package, base64(file), key.public_key_setting()).has_value());
}

TEST_F(MinisignTest, RefusesTextsThatAreNotSignaturesOrKeys) {
  const std::string signature = key.sign(package, comment);
  const std::string public_key = key.public_key_setting();
  struct Case {
    const char* name;
    std::string signature;
    std::string public_key;
    std::string error_part;
  };
  // Cutting four characters leaves the outer base64 with whole groups of four, so the damage is
  // found only in the text inside; that case therefore expects the shorter, general error part.
  // The last case passes a well-formed file of the wrong kind.
  const Case cases[] = {
      {"signature not base64", "not base64!", public_key, "the update signature is not valid base64"},
      {"key not base64", signature, "@@@@", "the updater public key is not valid base64"},
      {"signature cut short", signature.substr(0, signature.size() - 4), public_key, "not valid base64"},
      {"signature file not text", base64("\xff\xfe binary"), public_key, "failed to decode the update signature `"},
      {"three lines", base64("untrusted comment: x\nRWQ=\ntrusted comment: y\n"), public_key, "not a minisign signature"},
      {"key file of one line", signature, base64("untrusted comment: only\n"), "not a minisign public key"},
      {"signature in the key's place", signature, signature, "not a minisign public key"},
  };
  for (const auto& c : cases) {
    auto verified = verify_minisign(package, c.signature, c.public_key);
    ASSERT_FALSE(verified.has_value()) << c.name;
    EXPECT_NE(verified.error().find(c.error_part), std::string::npos) << c.name << ": " << verified.error();
  }
}

TEST(Base64, ReadsOnlyTheAlphabetWithItsPadding) {
  struct Case {
    std::string text;
    std::optional<std::string> bytes;
  };
  // Bytes of 0x80 and above must be refused even where char is signed and they turn negative.
  // "QR==" decodes to "A" like "QQ==" but leaves the bits 0001 over; accepting it would give the
  // same bytes two spellings. A trailing newline is refused too.
  const Case cases[] = {
      {"QUJD", "ABC"},
      {"QUI/", std::string("AB?")},
      {"QQ==", "A"},
      {"", ""},
      {"QUI\x80", std::nullopt},
      {"QUI\xff", std::nullopt},
      {"QU\xc3\xbf", std::nullopt},
      {"QUJD\n", std::nullopt},
      {"QQ", std::nullopt},
      {"QR==", std::nullopt},
  };
  for (const auto& c : cases) {
    auto decoded = decode_base64(c.text, "the text");
    // Prints the text encoded again, since some inputs are not printable.
    ASSERT_EQ(decoded.has_value(), c.bytes.has_value()) << testing::base64(c.text);
    if (decoded) {
      EXPECT_EQ(*decoded, *c.bytes) << c.text;
    } else {
      EXPECT_EQ(decoded.error(), "the text is not valid base64");
    }
  }
}

const char* const missing_version_text =
    "The update signature does not specify the version it was signed for, which `requireSignedVersion` requires. "
    "Re-sign and re-publish this release, or disable `requireSignedVersion`.";

TEST(SignedVersion, MustNameTheAnnouncedVersion) {
  struct Case {
    const char* comment;
    const char* announced;
    bool required;
    std::string error;  // empty: accepted
  };
  // Leading v characters are ignored on both sides, so "vv2.6.0" matches "2.6.0". The required
  // flag decides only what happens when no version is named: a version that is named and differs
  // is refused either way, as with 2.6.0+build.1. That case also shows that build metadata counts,
  // although semantic versioning ignores it when ordering.
  const Case cases[] = {
      {"timestamp:1\tversion:2.6.0", "2.6.0", true, ""},
      {"version:vv2.6.0\tfile:a.exe", "2.6.0", true, ""},
      {"version:2.6.0", "v2.6.0", true, ""},
      {"file:x\tversion:2.6.0\tversion:9.9.9", "2.6.0", true, ""},  // the first field counts
      {"version:2.7.0\tversion:2.6.0", "2.6.0", true,
       "The update was signed for version 2.7.0 but the update endpoint announced version 2.6.0. The endpoint "
       "response may have been tampered with to force installing a different release."},
      {"version:2.6.0+build.1", "2.6.0", false,
       "The update was signed for version 2.6.0+build.1 but the update endpoint announced version 2.6.0. The "
       "endpoint response may have been tampered with to force installing a different release."},
      {"version:nightly", "2.6.0", true,
       "The update was signed for version nightly but the update endpoint announced version 2.6.0. The endpoint "
       "response may have been tampered with to force installing a different release."},
      {"timestamp:1\tfile:a.exe", "2.6.0", true, missing_version_text},
      {"timestamp:1 version:2.6.0", "2.6.0", true, missing_version_text},  // not a field of its own
      {"", "2.6.0", true, missing_version_text},
      {"timestamp:1\tfile:a.exe", "2.6.0", false, ""},
  };
  for (const auto& c : cases) {
    auto checked = check_signed_version(c.comment, c.announced, c.required);
    if (c.error.empty()) {
      // googletest evaluates the streamed message only when the check fails, so error() is not
      // called on a success.
      EXPECT_TRUE(checked.has_value()) << c.comment << ": " << checked.error();
    } else {
      ASSERT_FALSE(checked.has_value()) << c.comment;
      EXPECT_EQ(checked.error(), c.error) << c.comment;
    }
  }
}

// Signatures the minisign tool made: a misreading of the format that our
// own test signer shared with the verifier would fail here.
TEST(MinisignFixtures, VerifyAsTheMinisignToolDoes) {
  const std::string comment = "timestamp:1714561234\tfile:setup-2.6.0.exe\tversion:2.6.0";
  struct Case {
    const char* package;
    const char* signature;
    std::string result;  // the trusted comment, or the error
    bool verified;
  };
  // Covers both signature forms, a trusted comment without a version, a changed package, a
  // signature belonging to another package and one by another key. A foreign key is reported with
  // both key ids, separately from a mismatch of the package.
  const Case cases[] = {
      {"setup-2.6.0.exe", "setup-2.6.0.exe.minisig", comment, true},
      {"setup-2.6.0.exe", "setup-2.6.0.exe.legacy.minisig", comment, true},
      {"setup-2.6.0.exe", "setup-2.6.0.exe.no-version.minisig", "timestamp:1714561234\tfile:setup-2.6.0.exe", true},
      {"setup-2.6.0.zip", "setup-2.6.0.zip.minisig", "timestamp:1714561234\tfile:setup-2.6.0.zip\tversion:2.6.0", true},
      {"setup-2.6.0-tampered.exe", "setup-2.6.0.exe.minisig", "the update package does not match its signature", false},
      {"setup-2.6.0-tampered.exe", "setup-2.6.0.exe.legacy.minisig", "the update package does not match its signature",
       false},
      {"setup-2.6.0.zip", "setup-2.6.0.exe.minisig", "the update package does not match its signature", false},
      {"setup-2.6.0.exe", "setup-2.6.0.exe.other-key.minisig",
       "the update was signed with key EBD869F5E311CA91, not with the updater's key F6861906D2A02012", false},
  };
  const std::string key = testing::release_public_key();
  for (const auto& c : cases) {
    const std::string what = std::string(c.package) + " with " + c.signature;
    const std::string signature = testing::fixture_base64(c.signature);
    // Read whole, and read from the file: the two must agree.
    const Result<std::string> verdicts[] = {
        verify_minisign(testing::fixture(c.package), signature, key),
        verify_minisign_file(testing::fixture_path(c.package), signature, key),
    };
    for (const auto& verdict : verdicts) {
      // This assertion can fail in either direction, so the message has to pick whichever of value
      // and error is present.
      ASSERT_EQ(verdict.has_value(), c.verified) << what << ": " << (verdict ? *verdict : verdict.error());
      EXPECT_EQ(verdict ? *verdict : verdict.error(), c.result) << what;
    }
  }
  // The signature and key are good here, so the failure can only come from opening the package
  // file.
  auto missing = verify_minisign_file(testing::fixture_path("missing.exe"),
                                      testing::fixture_base64("setup-2.6.0.exe.minisig"), key);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "cannot read the update package: No such file or directory");
}

// The test signer is trusted by the tests above only because the minisign
// tool accepts what it makes.
TEST_F(MinisignTest, TheMinisignToolAcceptsWhatTheTestSignerMakes) {
  std::string pattern = (fs::temp_directory_path() / "sorv-minisign-tool-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path folder = pattern;
  // Returns the path so that a file can be written in the middle of an argument list; the stream
  // is closed before the path is returned.
  auto write = [&](const char* name, const std::string& content) {
    std::ofstream(folder / name, std::ios::binary) << content;
    return (folder / name).string();
  };
  // The tool reads a plain key file, while the setting holds that file in base64, so one layer is
  // decoded first.
  const std::string public_key = write("test.pub", decode_base64(key.public_key_setting(), "key").value());
  std::string tampered = package;
  tampered.back() ^= 1;
  for (auto form : {SignatureForm::prehashed, SignatureForm::legacy}) {
    const std::string signature = write("package.minisig", key.signature_file(package, comment, form));
    // Needs the minisign tool on PATH. If it cannot be started, run_program gives -1, which fails
    // this check and the next alike.
    EXPECT_EQ(run_program({"minisign", "-V", "-q", "-p", public_key, "-m", write("package", package), "-x", signature}),
              0);
    // Overwrites the package under the same name and keeps the signature. Expecting exactly 1
    // keeps a tool that failed to start from passing as a refusal.
    EXPECT_EQ(run_program({"minisign", "-V", "-q", "-p", public_key, "-m", write("package", tampered), "-x", signature}),
              1);
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace sorv::updater
