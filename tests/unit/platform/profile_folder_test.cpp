/*
 * Runs make_profile_folder against real directories on disk. Each case lays out files, folders or
 * links in a temporary data folder, asks for the profile browser/key inside it, and compares the
 * outcome with the expected success or the fixed failure text. The fixture removes the data folder
 * before and after each case, so one layout cannot affect the next.
 */
#include "platform/profile_folder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <unistd.h>

namespace sorv {
namespace {

namespace fs = std::filesystem;

struct FolderCase {
  const char* name;
  // What lies in the data folder before the profile "browser/key" is made:
  // paths with a trailing "/" are folders, others files, "a->b" a link to b.
  std::vector<std::string> present;
  bool made;
};

void PrintTo(const FolderCase& test, std::ostream* out) { *out << test.name; }

class ProfileFolderTest : public testing::TestWithParam<FolderCase> {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at once apart. Cases within one process share
    // this path, so it is emptied before use.
    data_ = fs::path(testing::TempDir()) / ("profile-folder-" + std::to_string(::getpid()));
    fs::remove_all(data_);
    fs::create_directories(data_);
  }
  void TearDown() override { fs::remove_all(data_); }

  void lay_out(const std::vector<std::string>& present) {
    for (const auto& entry : present) {
      if (auto arrow = entry.find("->"); arrow != std::string::npos) {
        // The target is taken from the data folder, not from the link's own folder. The link's
        // parent must already exist, hence "browser/" comes first in the link cases.
        fs::create_symlink(data_ / entry.substr(arrow + 2), data_ / entry.substr(0, arrow));
      } else if (entry.ends_with('/')) {
        fs::create_directories(data_ / entry);
      } else {
        fs::create_directories((data_ / entry).parent_path());
        std::ofstream(data_ / entry) << "not a folder";
      }
    }
  }

  fs::path data_;
};

TEST_P(ProfileFolderTest, MakesTheFolderOrRefuses) {
  lay_out(GetParam().present);
  const fs::path profile = data_ / "browser" / "key";
  auto made = make_profile_folder(profile);
  EXPECT_EQ(made.has_value(), GetParam().made);
  if (GetParam().made) {
    // is_directory follows links, so a profile that is a link to a real folder passes as well.
    EXPECT_TRUE(fs::is_directory(profile));
  } else {
    EXPECT_EQ(made.error(), profile_folder_failure_text);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileFolderTest,
    testing::Values(FolderCase{"nothing_yet", {}, true},
                    FolderCase{"made_before", {"browser/key/cookies.sqlite"}, true},
                    FolderCase{"linked_folder", {"elsewhere/", "browser/", "browser/key->elsewhere"}, true},
                    FolderCase{"file_in_place_of_browser", {"browser"}, false},
                    FolderCase{"file_in_place_of_the_key", {"browser/key"}, false},
                    FolderCase{"dangling_link", {"browser/", "browser/key->gone"}, false}),
    [](const testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sorv
