#include "config/configuration.hpp"

#include <gtest/gtest.h>

#include "config/app_context_build.hpp"

namespace sorv {
namespace {

class BuiltContext : public ::testing::Test {
 protected:
  AppContext context = build_app_context(AssetTable{});
};

TEST_F(BuiltContext, CarriesThePackageVersion) {
  EXPECT_EQ(app_version_text(context.package), "2.5.2");
  EXPECT_EQ(context.configuration.version, app_version_text(context.package));
  EXPECT_EQ(context.package.version, (SemanticVersion{.major = 2, .minor = 5, .patch = 2}));
  EXPECT_LT(context.package.version, parse_semantic_version("2.5.10").value());
  EXPECT_GT(context.package.version, parse_semantic_version("2.5.2-rc.1").value());
  EXPECT_EQ(context.package.name, "SORV Office");
  EXPECT_EQ(context.package.authors, "");
  EXPECT_EQ(context.package.description, "SORV Office: the virtual office as a desktop app");
  EXPECT_EQ(context.package.package_name, "sorv-office");
}

TEST_F(BuiltContext, NamesTheProgramAndItsFolders) {
  EXPECT_EQ(context.configuration.identifier, "dev.sorv.office");
  EXPECT_EQ(context.configuration.product_name, "SORV Office");
  EXPECT_EQ(context.identifier, context.configuration.identifier);
  EXPECT_EQ(context.product_name, context.configuration.product_name);
  EXPECT_EQ(context.configuration.main_executable_name, std::nullopt);
}

TEST_F(BuiltContext, HoldsOnlyTheUpdaterSettings) {
  ASSERT_EQ(context.configuration.plugins.size(), 1u);
  const Json* updater = context.configuration.plugin_settings("updater");
  ASSERT_NE(updater, nullptr);
  ASSERT_TRUE(updater->is_object());
  EXPECT_EQ(updater->size(), 2u);
  ASSERT_TRUE(updater->contains("pubkey"));
  EXPECT_EQ(updater->at("pubkey"), Json(""));
  ASSERT_TRUE(updater->contains("requireSignedVersion"));
  EXPECT_TRUE(updater->at("requireSignedVersion").is_boolean());
  EXPECT_EQ(updater->at("requireSignedVersion"), Json(true));

  for (const char* other : {"", "Updater", "updater ", "shell", "dialog", "notification", "window-state"}) {
    EXPECT_EQ(context.configuration.plugin_settings(other), nullptr) << other;
  }
}

TEST_F(BuiltContext, ListsTheBundleAndEngineFiles) {
  EXPECT_EQ(context.configuration.bundle_icons,
            (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                      "icons/icon.icns", "icons/icon.ico"}));
  EXPECT_EQ(context.configuration.external_executables, (std::vector<std::string>{"binaries/sorv-node"}));
  EXPECT_EQ(context.configuration.front_end_folder, "../splash");
}

TEST_F(BuiltContext, InjectsNothingIntoPages) {
  const Configuration& settings = context.configuration;
  EXPECT_EQ(settings.content_security_policy, std::nullopt);
  EXPECT_FALSE(settings.freeze_script_prototype);
  EXPECT_FALSE(settings.inject_global_script_interface);
  EXPECT_FALSE(settings.offer_local_file_scheme);
  EXPECT_EQ(settings.bridge_isolation, std::nullopt);
  EXPECT_TRUE(settings.extra_response_headers.empty());
  EXPECT_TRUE(settings.start_windows.empty());
  EXPECT_TRUE(settings.capabilities.empty());
  EXPECT_EQ(settings.tray_icon, std::nullopt);
}

TEST(AppContextBuild, KeepsTheAssetsItIsGiven) {
  static const std::uint8_t empty_stream[] = {0x06};
  AppContext context = build_app_context(AssetTable({{"/empty", empty_stream}}));
  EXPECT_EQ(context.assets.keys(), (std::vector<std::string_view>{"/empty"}));
}

TEST(AppContextBuild, TakesTheDefaultWindowIconOnlyWhenItLoads) {
  const RgbaImage two_by_one{.width = 2, .height = 1, .pixels = {1, 2, 3, 4, 5, 6, 7, 8}};
  struct Case {
    const char* name;
    DefaultWindowIconLoader loader;
    std::optional<RgbaImage> expected;
  };
  const Case cases[] = {
      {"loaded", [&] { return std::optional(two_by_one); }, two_by_one},
      {"no loader", {}, std::nullopt},
      {"load failed", [] { return std::optional<RgbaImage>(); }, std::nullopt},
      {"pixels missing", [] { return std::optional(RgbaImage{.width = 2, .height = 2, .pixels = {1, 2, 3, 4}}); },
       std::nullopt},
      {"zero size", [] { return std::optional(RgbaImage{.width = 0, .height = 0, .pixels = {}}); }, std::nullopt},
  };
  for (const auto& test : cases) {
    AppContext context = build_app_context(AssetTable{}, test.loader);
    EXPECT_EQ(context.default_window_icon, test.expected) << test.name;
    // The rest of the context is built whatever the icon does.
    EXPECT_EQ(app_version_text(context.package), "2.5.2") << test.name;
  }
}

}  // namespace
}  // namespace sorv
