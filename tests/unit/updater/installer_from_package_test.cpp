/*
 * Checks how a downloaded update package becomes an installer file in a given folder. Zip packages
 * are built in memory with libarchive, written to a packages folder and handed to
 * installer_from_package, which either moves a bare program or msi or unpacks one file from an
 * archive. The destination lies inside a sandbox, and the tests list that whole sandbox afterwards
 * to catch stray, partial or escaped files. The source package is kept elsewhere so that it does
 * not appear in these listings.
 */
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/updater/package_format.hpp"
#include "platform/updater/updater.hpp"

namespace sorv::updater {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// The s suffix matters: the text holds a zero byte, and a plain literal would end the string
// there.
const std::string program = "MZ\x90\x00\x03 an installer program"s;
const std::string msi = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 a Windows Installer package"s;

struct ZipEntry {
  std::string name;
  std::string content;
  enum Kind { file, folder, symlink } kind = file;
  std::string link_target;
};

std::string make_zip(const std::vector<ZipEntry>& entries) {
  // A fixed 1 MiB buffer takes the whole archive, so the entries of one test must fit in it.
  std::vector<char> buffer(1 << 20);
  std::size_t used = 0;
  archive* writer = archive_write_new();
  archive_write_set_format_zip(writer);
  archive_write_open_memory(writer, buffer.data(), buffer.size(), &used);
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    archive_entry_set_perm(entry, 0644);
    switch (e.kind) {
      case ZipEntry::file:
        archive_entry_set_filetype(entry, AE_IFREG);
        // The size has to be set before the header is written, because libarchive accepts no more
        // data for an entry than its header announced.
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
        break;
      case ZipEntry::folder:
        archive_entry_set_filetype(entry, AE_IFDIR);
        break;
      case ZipEntry::symlink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, e.link_target.c_str());
        break;
    }
    EXPECT_EQ(archive_write_header(writer, entry), ARCHIVE_OK) << archive_error_string(writer);
    // Only files carry data; a folder or link is complete with its header.
    if (e.kind == ZipEntry::file && !e.content.empty()) {
      archive_write_data(writer, e.content.data(), e.content.size());
    }
    archive_entry_free(entry);
  }
  // Closing writes the zip's central directory, so the used count is final only after this call
  // and must not be read earlier.
  archive_write_close(writer);
  archive_write_free(writer);
  return std::string(buffer.data(), used);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

fs::path make_temporary_folder(const char* prefix) {
  // mkdtemp replaces the six X characters in place, so it needs a string of our own that can be
  // modified. On failure the returned path is empty, which SetUp checks.
  std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

// A sandbox whose "out" folder receives the installer; anything written
// beside it escaped the folder. The packages lie in a folder of their own.
class InstallerFromPackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sandbox = make_temporary_folder("sorv-installer-test-");
    packages = make_temporary_folder("sorv-installer-packages-");
    ASSERT_FALSE(sandbox.empty());
    ASSERT_FALSE(packages.empty());
    folder = sandbox / "out";
    fs::create_directory(folder);
  }
  void TearDown() override {
    fs::remove_all(sandbox);
    fs::remove_all(packages);
  }

  // The package written to a file of its own, as a download leaves it.
  fs::path package_file(const std::string& bytes) {
    // The counter gives each package a fresh path, so a package left behind by a refused call is
    // never overwritten by the next.
    const fs::path path = packages / ("package-" + std::to_string(++written));
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  Result<fs::path> from_package(const std::string& bytes) { return from_package(bytes, folder); }
  Result<fs::path> from_package(const std::string& bytes, const fs::path& into) {
    // Remembered so that a test can ask afterwards whether the source file was consumed or left in
    // place.
    last_package = package_file(bytes);
    return installer_from_package(last_package, into);
  }

  std::vector<std::string> sandbox_contents() const {
    std::vector<std::string> names;
    // The iterator lists links but does not descend through them, so the names stay within the
    // sandbox.
    for (const auto& entry : fs::recursive_directory_iterator(sandbox)) {
      names.push_back(fs::relative(entry.path(), sandbox).string());
    }
    // Directory order is unspecified; sorting makes the list comparable to a fixed one.
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path sandbox;
  fs::path packages;
  fs::path folder;
  fs::path last_package;
  int written = 0;
};

TEST(PackageFormat, TellsPackagesByTheirFirstBytes) {
  struct Case {
    std::string package;
    std::optional<PackageFormat> format;
  };
  // Near misses matter here: another PK record type, a signature one byte short, and "mz" in lower
  // case are refused. The ELF literal is split in two because E is a hexadecimal digit and would
  // otherwise be read as part of the escape.
  const Case cases[] = {
      {"PK\x03\x04rest"s, PackageFormat::zip},
      {"PK\x05\x06"s, PackageFormat::zip},
      {"PK\x07\x08"s, PackageFormat::zip},
      {"MZ"s, PackageFormat::windows_program},
      {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"s, PackageFormat::msi},
      {"PK\x01\x02"s, std::nullopt},
      {"PK"s, std::nullopt},
      {"\xD0\xCF\x11\xE0\xA1\xB1\x1A"s, std::nullopt},
      {"mz"s, std::nullopt},
      {"\x7F" "ELF"s, std::nullopt},
      {""s, std::nullopt},
  };
  for (const auto& c : cases) {
    auto format = detect_package_format(c.package);
    if (c.format) {
      ASSERT_TRUE(format.has_value()) << c.package;
      EXPECT_EQ(*format, *c.format);
    } else {
      ASSERT_FALSE(format.has_value()) << c.package;
      EXPECT_EQ(format.error(), "invalid updater binary format");
    }
  }
}

// The steps share one destination folder and build on each other. The program and the msi get
// different fixed names, so both fit; the last step relies on installer.exe still being there from
// the first.
TEST_F(InstallerFromPackageTest, MovesAProgramOrMsiPackageAsItIs) {
  auto exe = from_package(program);
  ASSERT_TRUE(exe.has_value()) << exe.error();
  EXPECT_EQ(*exe, folder / "installer.exe");
  EXPECT_EQ(read_file(*exe), program);
  EXPECT_FALSE(fs::exists(last_package)) << "moved, not copied";

  auto package = from_package(msi);
  ASSERT_TRUE(package.has_value()) << package.error();
  EXPECT_EQ(*package, folder / "installer.msi");
  EXPECT_EQ(read_file(*package), msi);

  EXPECT_EQ(from_package("#!/bin/sh\n").error(), "invalid updater binary format");
  EXPECT_EQ(from_package("").error(), "invalid updater binary format");
  // last_package is now the empty package from the line above.
  EXPECT_TRUE(fs::exists(last_package)) << "a package that is refused stays for its owner to remove";

  // A second installer of the same kind never replaces the first.
  EXPECT_FALSE(from_package(program).has_value());
  EXPECT_EQ(read_file(folder / "installer.exe"), program);
}

TEST_F(InstallerFromPackageTest, UnpacksTheInstallerFromAZip) {
  struct Case {
    const char* name;
    std::vector<ZipEntry> entries;
    std::string installer_name;
    std::string content;
  };
  // The first entry with an installer extension wins, in any letter case: OFFICE.MSI is taken
  // although later.exe follows. Without one, the first regular file is used and folders are
  // skipped. The folder part of the name is dropped, so bin/Office_2.6.0_x64-setup.exe lands
  // directly in the destination.
  const Case cases[] = {
      {"the program after other files",
       {{"README.txt", "read me"}, {"bin/", "", ZipEntry::folder}, {"bin/Office_2.6.0_x64-setup.exe", program}},
       "Office_2.6.0_x64-setup.exe", program},
      {"an msi in upper case", {{"notes.txt", "n"}, {"OFFICE.MSI", msi}, {"later.exe", program}}, "OFFICE.MSI", msi},
      {"the first file when none is an installer", {{"dir/", "", ZipEntry::folder}, {"dir/first.bin", "1"}, {"second.bin", "2"}},
       "first.bin", "1"},
      {"an empty installer", {{"setup.exe", ""}}, "setup.exe", ""},
  };
  for (const auto& c : cases) {
    // Starts each case with an empty destination, since the installer of the case before would
    // show up in the listing.
    fs::remove_all(folder);
    fs::create_directory(folder);
    auto installer = from_package(make_zip(c.entries));
    ASSERT_TRUE(installer.has_value()) << c.name << ": " << installer.error();
    EXPECT_EQ(*installer, folder / c.installer_name) << c.name;
    EXPECT_EQ(read_file(*installer), c.content) << c.name;
    // The full listing proves that the other entries were not unpacked, not even as empty folders.
    EXPECT_EQ(sandbox_contents(), (std::vector<std::string>{"out", "out/" + c.installer_name})) << c.name;
    EXPECT_FALSE(fs::exists(last_package)) << c.name << ": the archive is removed once unpacked";
  }
}

TEST_F(InstallerFromPackageTest, RefusesArchivesThatReachOutsideTheFolder) {
  const std::string outside = "the update archive has an entry outside its folder: ";
  struct Case {
    const char* name;
    std::vector<ZipEntry> entries;
    std::string error;
  };
  // Backslashes count as separators and are reported as forward slashes. One bad entry condemns
  // the archive even when setup.exe comes before it, so an installer already unpacked must not
  // remain. A link is refused under its own message, whatever it points to.
  const Case cases[] = {
      {"parent folder", {{"../escaped.exe", program}}, outside + "../escaped.exe"},
      {"parent deeper down", {{"a/../../escaped.exe", program}}, outside + "a/../../escaped.exe"},
      {"parent with backslashes", {{"..\\escaped.exe", program}}, outside + "../escaped.exe"},
      {"absolute path", {{"/tmp/escaped.exe", program}}, outside + "/tmp/escaped.exe"},
      {"drive letter", {{"C:/escaped.exe", program}}, outside + "C:/escaped.exe"},
      {"unsafe entry besides the installer", {{"setup.exe", program}, {"../escaped.txt", "x"}}, outside + "../escaped.txt"},
      {"symbolic link", {{"setup.exe", "", ZipEntry::symlink, "/etc/passwd"}}, "the update archive has a link entry: setup.exe"},
  };
  for (const auto& c : cases) {
    auto installer = from_package(make_zip(c.entries));
    ASSERT_FALSE(installer.has_value()) << c.name;
    EXPECT_EQ(installer.error(), c.error) << c.name;
    // Nothing may be left inside the folder, nor anything beside it.
    EXPECT_EQ(sandbox_contents(), std::vector<std::string>{"out"}) << c.name;
  }
}

TEST_F(InstallerFromPackageTest, NeverWritesThroughALinkInTheFolder) {
  // The link dangles: target.exe does not exist, so a write that followed the link would create it
  // and be noticed. The link stays within the sandbox, which TearDown removes.
  fs::create_symlink(sandbox / "target.exe", folder / "setup.exe");
  auto installer = from_package(make_zip({{"setup.exe", program}}));
  EXPECT_FALSE(installer.has_value());
  EXPECT_FALSE(fs::exists(sandbox / "target.exe"));

  // The same trap for the path that moves a bare program, whose fixed name is installer.exe.
  fs::create_symlink(sandbox / "target.exe", folder / "installer.exe");
  EXPECT_FALSE(from_package(program).has_value());
  EXPECT_FALSE(fs::exists(sandbox / "target.exe"));
  EXPECT_TRUE(fs::is_symlink(folder / "installer.exe")) << "nor is the link replaced";
}

TEST_F(InstallerFromPackageTest, FailsOnBrokenOrEmptyArchives) {
  // An archive holding just a folder is readable but offers no file to fall back on.
  auto empty = from_package(make_zip({{"docs/", "", ZipEntry::folder}}));
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error(), "the update archive holds no installer");

  // The first four bytes are those of a zip, so the text passes the format check and fails only
  // when it is read as an archive.
  const std::string broken = "PK\x03\x04 this is no archive at all"s;
  auto unreadable = from_package(broken);
  ASSERT_FALSE(unreadable.has_value());
  EXPECT_FALSE(unreadable.error().empty());

  // Cut short inside the installer's data: no half-written installer stays.
  std::mt19937 random(7);
  // Random bytes do not compress, so the archive stays near 50000 bytes and a cut at 20000 falls
  // inside the file's data. The fixed seed makes each run the same.
  std::string noise(50000, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  std::string zip = make_zip({{"setup.exe", noise}});
  auto truncated = from_package(zip.substr(0, 20000));
  EXPECT_FALSE(truncated.has_value());
  EXPECT_EQ(sandbox_contents(), std::vector<std::string>{"out"});

  // Neither a missing destination folder nor a missing package is made up for; both are reported
  // as failures.
  EXPECT_FALSE(from_package(program, sandbox / "missing").has_value());
  EXPECT_FALSE(installer_from_package(packages / "missing", folder).has_value());
}

}  // namespace
}  // namespace sorv::updater
