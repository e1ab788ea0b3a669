// Shell links and the description of COM failures.
#include <gtest/gtest.h>

#include <objbase.h>
#include <oleauto.h>

#include <regex>
#include <thread>

#include "core/product.hpp"
#include "install/install_fixture.hpp"
#include "install/layout.hpp"
#include "install/shortcuts.hpp"
#include "win/error.hpp"
#include "win/raii.hpp"

namespace kestrune::install {
namespace {

using test::narrow;
using win::com_error_text;

// The paths are spelled out, not taken from core/product.hpp: the links must lie where every
// earlier installation put them, so that an uninstaller finds them.
TEST(ProductLayout, FindsTheStartMenuFolderUnderAppData) {
  const struct {
    std::optional<std::wstring> appdata;
    std::optional<std::wstring> expected;
  } cases[] = {
      {L"C:\\Users\\Player\\AppData\\Roaming",
       L"C:\\Users\\Player\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Kestrune"},
      {L"C:\\Users\\Player\\AppData\\Roaming\\",
       L"C:\\Users\\Player\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Kestrune"},
      {L"D:\\Профиль", L"D:\\Профиль\\Microsoft\\Windows\\Start Menu\\Programs\\Kestrune"},
      {L"", L"Microsoft\\Windows\\Start Menu\\Programs\\Kestrune"},  // defined but empty: relative
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.appdata ? narrow(*c.appdata) : "(unset)");
    test::EnvOverride appdata(L"APPDATA", c.appdata);
    EXPECT_EQ(product_layout().start_menu_folder(), c.expected);
  }
}

TEST(ProductLayout, IsTheCurrentUsersRootAndTheEnvironmentsFolders) {
  test::EnvOverride roaming(L"APPDATA", L"C:\\R"), local(L"LOCALAPPDATA", std::nullopt),
      home(L"USERPROFILE", L"C:\\U\\");
  const Layout layout = product_layout();
  EXPECT_EQ(layout.hive, HKEY_CURRENT_USER);
  // The keys exactly where every earlier installation put them.
  EXPECT_EQ(layout.key(product::kAppKey), product::kAppKey);
  EXPECT_EQ(layout.roaming_app_data, L"C:\\R");
  EXPECT_EQ(layout.local_app_data, std::nullopt);
  EXPECT_EQ(layout.desktop_folder(), L"C:\\U\\Desktop");
  EXPECT_EQ(link_path(layout, kDesktopLink), L"C:\\U\\Desktop\\Kestrune.lnk");
  EXPECT_EQ(link_path(layout, kStartMenuLink),
            L"C:\\R\\Microsoft\\Windows\\Start Menu\\Programs\\Kestrune\\Kestrune.lnk");
}

TEST(ComErrorText, PrefersTheThreadsErrorInformationThenTheSystemsMessage) {
  const win::ComApartment com;
  const auto set_error_info = [](const wchar_t* description) {
    ICreateErrorInfo* create = nullptr;
    ASSERT_EQ(::CreateErrorInfo(&create), S_OK);
    auto owner = win::ComPtr<ICreateErrorInfo>::attach(create);
    create->SetDescription(const_cast<LPOLESTR>(description));
    win::ComPtr<IErrorInfo> info;
    ASSERT_EQ(create->QueryInterface(IID_IErrorInfo, info.put_void()), S_OK);
    ASSERT_EQ(::SetErrorInfo(0, info.get()), S_OK);
  };

  set_error_info(L"Ссылка не сохранена \r\n");
  EXPECT_EQ(com_error_text(E_FAIL), "Ссылка не сохранена (0x80004005)");

  // Taken once: the next failure does not inherit it.
  const std::string access = win::system_message(static_cast<DWORD>(E_ACCESSDENIED));
  EXPECT_EQ(com_error_text(E_ACCESSDENIED), access.empty() ? "0x80070005" : access + " (0x80070005)");

  // A blank description says nothing, so the system's message stands in.
  set_error_info(L"  \t ");
  EXPECT_EQ(com_error_text(E_ACCESSDENIED), access.empty() ? "0x80070005" : access + " (0x80070005)");

  // Without any message, the HRESULT alone, in upper case.
  EXPECT_EQ(win::system_message(0x8FFFABCDu), "");
  EXPECT_EQ(com_error_text(static_cast<HRESULT>(0x8FFFABCDu)), "0x8FFFABCD");
}

TEST(CreateShortcut, WritesALinkThatStartsTheTargetInItsFolder) {
  test::TempDir dir;
  const std::wstring target = dir / L"Игры & (моды)\\kestrune.exe";
  const std::wstring link = dir / product::kLinkName;
  // As in an installation, the launcher is in place before its links are made.
  ASSERT_TRUE(::CreateDirectoryW((dir / L"Игры & (моды)").c_str(), nullptr));
  test::write_file(target, "the launcher");
  test::write_file(link, "an old link");  // overwritten

  const Status made = create_shortcut(target, link);
  ASSERT_TRUE(made.ok()) << made.error();
  const test::LinkFacts facts = test::read_link(link);
  EXPECT_EQ(facts.target, target);
  EXPECT_EQ(facts.working_folder, dir / L"Игры & (моды)");
  EXPECT_EQ(facts.description, product::kName);
  EXPECT_EQ(facts.icon, target);
  EXPECT_EQ(facts.icon_index, 0);
  // Wine keeps no property store in links (reading it gives E_NOTIMPL); there the success of
  // every call, which create_shortcut checked, is all that can be seen.
  if (facts.id_read != E_NOTIMPL) {
    EXPECT_EQ(facts.id, product::kAppUserModelId);
  }
}

TEST(CreateShortcut, GoesOnInAThreadThatAlreadyUsesAnotherApartment) {
  test::TempDir dir;
  const std::wstring link = dir / product::kLinkName;
  Status made = fail("not run");
  std::thread([&] {
    const HRESULT joined = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    made = create_shortcut(dir / product::kLauncherExe, link);
    if (SUCCEEDED(joined)) ::CoUninitialize();
  }).join();
  ASSERT_TRUE(made.ok()) << made.error();
  EXPECT_EQ(test::read_link(link).target, dir / product::kLauncherExe);
}

TEST(CreateShortcut, ReportsAFailedSaveInTheComForm) {
  test::TempDir dir;
  const Status made = create_shortcut(dir / product::kLauncherExe, dir / L"missing\\Kestrune.lnk");
  ASSERT_FALSE(made.ok());
  // The message differs between systems (and Wine has none for some HRESULTs); the form not.
  EXPECT_TRUE(
      std::regex_match(made.error(), std::regex("IPersistFile::Save: (.*[^ ] \\(0x8[0-9A-F]{7}\\)|0x8[0-9A-F]{7})")))
      << made.error();
  EXPECT_FALSE(test::exists(dir / L"missing"));
}

}  // namespace
}  // namespace kestrune::install
