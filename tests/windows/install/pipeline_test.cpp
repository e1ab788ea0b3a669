// The whole installation against the real file system, registry, COM and processes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/commands.hpp"
#include "core/product.hpp"
#include "install/install.hpp"
#include "install/install_fixture.hpp"
#include "payload/payload.hpp"
#include "win/error.hpp"
#include "win/files.hpp"
#include "win/raii.hpp"
#include "win/text.hpp"

namespace kestrune::install {
namespace {

using test::Events;
using test::FakeProfile;
using test::narrow;

// Forms the launcher and uninstaller paths by joining the folder, a backslash and each product
// file name; every caller passes a folder without a trailing separator, and
// UsesTheFolderExactlyAsGiven builds its expected paths by hand instead.
struct Paths {
  std::wstring install_dir, launcher_path, uninstaller_path;
  explicit Paths(std::wstring folder)
      : install_dir(std::move(folder)),
        launcher_path(install_dir + L"\\" + product::kLauncherExe),
        uninstaller_path(install_dir + L"\\" + product::kUninstallerExe) {}
};

// Fields are positional: folder, desktop shortcut, Start-menu shortcut, then launch after
// installing, which defaults to false so most runs start nothing.
InstallOptions options(const std::wstring& install_dir, bool desktop, bool start_menu, bool launch_after = false) {
  return {narrow(install_dir), desktop, start_menu, launch_after};
}

// The expected text when the old launcher cannot be replaced: the fixed advice, then the system's
// message for the error on the next line.
std::string replace_text(const std::wstring& launcher_path, DWORD error) {
  return "не удалось заменить " + narrow(launcher_path) +
         ". Лаунчер мог не закрыться полностью — подождите пару секунд и повторите.\n" + win::os_error_text(error);
}

// Lists a folder's entries except "." and ".."; a folder that is missing or cannot be listed
// yields an empty list instead of a failure, so state_of can also be taken when no shortcut folder
// was made.
std::vector<std::wstring> names_in(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW entry;
  win::UniqueFind find(::FindFirstFileW((folder + L"\\*").c_str(), &entry));
  if (!find) return names;
  do {
    if (std::wstring_view(entry.cFileName) != L"." && std::wstring_view(entry.cFileName) != L"..") {
      names.emplace_back(entry.cFileName);
    }
  } while (::FindNextFileW(find.get(), &entry));
  return names;
}

using Tree = std::map<std::wstring, std::pair<DWORD, std::vector<std::uint8_t>>>;

// Flattens a key's whole tree into a sorted map of name to (type, bytes), so two trees compare
// equal however the registry enumerates them; a subkey's default value appears under its relative
// path ending in a backslash, such as "DefaultIcon\\".
Tree tree_of(const std::wstring& key) {
  Tree out;
  for (auto& [name, value] : test::registry_tree(key)) out[name] = {value.type, value.data};
  return out;
}

// Text becomes REG_SZ with reg_sz_bytes and a number becomes REG_DWORD; for example {L"NoModify",
// 1u} turns into REG_DWORD holding dword_bytes(1).
Tree expected_tree(std::initializer_list<std::pair<std::wstring, std::variant<std::wstring, std::uint32_t>>> values) {
  Tree out;
  for (const auto& [name, data] : values) {
    if (const auto* text = std::get_if<std::wstring>(&data)) {
      out[name] = {REG_SZ, test::reg_sz_bytes(*text)};
    } else {
      out[name] = {REG_DWORD, test::dword_bytes(std::get<std::uint32_t>(data))};
    }
  }
  return out;
}

// Everything an installation leaves behind, read without the code under test. Links are
// compared by what they say, not by their bytes, which carry the target's file times.
struct State {
  // Every file in the installation folder, mapped to its whole content.
  std::map<std::wstring, std::vector<std::uint8_t>> folder;
  std::vector<std::wstring> start_menu, desktop;
  // One entry for each link that exists, the Start-menu link first, then the desktop one.
  std::vector<std::wstring> links;  // target | working folder | description | icon,index
  Tree app, uninstall, scheme;
  // The defaulted comparison lets two runs be compared as a whole: files, folder listings, link
  // facts and all three registry trees.
  bool operator==(const State&) const = default;
};

State state_of(const FakeProfile& profile, const std::wstring& install_dir) {
  State state;
  for (const auto& name : names_in(install_dir)) state.folder[name] = test::read_file(install_dir + L"\\" + name);
  state.start_menu = names_in(profile.start_menu_folder());
  state.desktop = names_in(profile.desktop_folder());
  for (const auto& link : {profile.start_menu_link(), profile.desktop_link()}) {
    if (!test::exists(link)) continue;
    const test::LinkFacts facts = test::read_link(link);
    state.links.push_back(facts.target + L"|" + facts.working_folder + L"|" + facts.description + L"|" + facts.icon +
                          L"," + std::to_wstring(facts.icon_index));
  }
  state.app = tree_of(profile.key(product::kAppKey));
  state.uninstall = tree_of(profile.key(product::kUninstallKey));
  state.scheme = tree_of(profile.key(product::kProtocolKey));
  return state;
}

TEST(Install, AFreshRunLeavesTheWholeInstallationAndARerunLeavesTheSame) {
  // Through the product's own command table, which installs for the current user: the real
  // keys, saved and put back; the profile's folders come from the environment.
  FakeProfile profile(FakeProfile::Keys::real);
  const Paths p(profile.home() + L"\\Games\\Kestrune");  // its parent is missing too
  NativeCommands commands;
  const Json args = {{"opts",
                      {{"targetDir", narrow(p.install_dir)},
                       {"desktopShortcut", true},
                       {"startMenuShortcut", true},
                       {"launchAfter", true}}}};

  Events events;
  // run_command gets the command's descriptor from classify and returns an optional Answer; the
  // value() calls assume the name is known.
  const std::optional<Answer> answer = run_command(*classify("install_launcher").value(), args, {commands, events});
  ASSERT_TRUE(answer->ok) << dump_json(answer->value);
  EXPECT_EQ(dump_json(answer->value), dump_json(Json{{"installDir", narrow(p.install_dir)},
                                                     {"launcherExe", narrow(p.launcher_path)},
                                                     {"launchAfter", true}}));
  // A run that succeeds announces all six phases, each as an "install_progress" event.
  EXPECT_EQ(events.seen, test::first_phases(6));
  EXPECT_EQ(events.names, std::vector<std::string>(6, "install_progress"));

  // The launcher is the very file the build compressed; the uninstaller the one it built.
  const std::vector<std::uint8_t> launcher = test::read_file(p.launcher_path),
                                  uninstaller = test::read_file(p.uninstaller_path);
  EXPECT_EQ(launcher, test::bytes(test::launcher_input()));
  EXPECT_EQ(uninstaller, test::bytes(uninstaller_image()));
  // The size check guards the index; an executable image starts with 'M'.
  ASSERT_GT(uninstaller.size(), 2u);
  EXPECT_EQ(uninstaller[0], 'M');

  for (const std::wstring& link : {profile.start_menu_link(), profile.desktop_link()}) {
    SCOPED_TRACE(narrow(link));
    const test::LinkFacts facts = test::read_link(link);
    EXPECT_EQ(facts.target, p.launcher_path);
    EXPECT_EQ(facts.working_folder, p.install_dir);
    EXPECT_EQ(facts.description, product::kName);
    EXPECT_EQ(facts.icon, p.launcher_path);
    EXPECT_EQ(facts.icon_index, 0);
    // Wine accepts the identifier (create_shortcut checked every call's result) but keeps no
    // property store in links, so only Windows can show it read back.
    if (facts.id_read != E_NOTIMPL) {
      EXPECT_EQ(facts.id, product::kAppUserModelId);
    }
  }

  // The estimated size is both files rounded up to whole KiB: for example 1,500 + 600 = 2,100
  // bytes gives (2,100 + 1,023) / 1,024 = 3.
  const auto kib = static_cast<std::uint32_t>((launcher.size() + uninstaller.size() + 1023) / 1024);
  // The application key's default value and the owned-folder value both hold the folder as given;
  // the final-path value holds what win::final_path resolves it to.
  EXPECT_EQ(tree_of(profile.key(product::kAppKey)),
            expected_tree({{L"", p.install_dir},
                           {product::kOwnedFolderValue, p.install_dir},
                           {product::kOwnedFolderFinalPathValue, win::final_path(p.install_dir).value()}}));
  EXPECT_EQ(tree_of(profile.key(product::kUninstallKey)),
            expected_tree({{L"", product::kName},
                           {L"DisplayName", product::kName},
                           {L"DisplayVersion", win::to_wide(KESTRUNE_LAUNCHER_VERSION)},
                           {L"DisplayIcon", p.launcher_path + L",0"},
                           {L"Publisher", product::kName},
                           {L"InstallLocation", L"\"" + p.install_dir + L"\""},
                           {L"UninstallString", L"\"" + p.uninstaller_path + L"\""},
                           {L"MainBinaryName", product::kLauncherExe},
                           {L"NoModify", 1u},
                           {L"NoRepair", 1u},
                           {L"EstimatedSize", kib}}));
  // The open command quotes both the launcher and "%1", so a link with spaces reaches the launcher
  // as one argument.
  EXPECT_EQ(tree_of(profile.key(product::kProtocolKey)),
            expected_tree({{L"", product::kProtocolName},
                           {L"URL Protocol", L""},
                           {L"DefaultIcon\\", p.launcher_path + L",0"},
                           {L"shell\\open\\command\\", L"\"" + p.launcher_path + L"\" \"%1\""}}));
  // An empty REG_SZ is stored with its terminating NUL: one wide character, two bytes, not zero.
  EXPECT_EQ(test::read_raw(HKEY_CURRENT_USER, profile.key(product::kProtocolKey), L"URL Protocol").data.size(), 2u);

  // The state after the first run, against which the rerun is compared.
  const State first = state_of(profile, p.install_dir);
  EXPECT_EQ(first.start_menu, std::vector<std::wstring>{product::kLinkName});
  EXPECT_EQ(first.desktop, std::vector<std::wstring>{product::kLinkName});
  EXPECT_EQ(first.links.size(), 2u);

  // The same arguments again over the finished installation: equal state shows that a rerun
  // neither adds nor loses anything, links included.
  Events again;
  const std::optional<Answer> second = run_command(*classify("install_launcher").value(), args, {commands, again});
  ASSERT_TRUE(second && second->ok) << dump_json(second->value);
  EXPECT_EQ(again.seen, test::first_phases(6));
  EXPECT_EQ(state_of(profile, p.install_dir), first);
}

// A shortcut is made only when chosen and when its folder's base is known: the Start-menu link
// needs roaming application data, the desktop link needs the profile folder.
TEST(Install, MakesOnlyTheChosenShortcutsWhereTheirFoldersAreKnown) {
  struct Case {
    const char* name;
    bool desktop, start_menu;
    bool without_appdata, without_profile;
    bool start_menu_link, desktop_link;
  };
  const Case cases[] = {
      {"no shortcuts", false, false, false, false, false, false},
      {"desktop only", true, false, false, false, false, true},
      {"Start menu only", false, true, false, false, true, false},
      {"both, without a profile folder", true, true, false, true, true, false},
      {"both, without roaming application data", true, true, true, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeProfile profile;
    const std::wstring desktop = profile.desktop_folder();
    // The first folder the Start-menu step would make below roaming application data.
    const std::wstring microsoft = profile.roaming() + L"\\Microsoft";
    const Paths p(profile.home() + L"\\Kestrune");
    Layout layout = profile.layout();
    // Clearing a base in the layout is how a case simulates an unknown folder; the rest of the
    // profile stays as it is.
    if (c.without_appdata) layout.roaming_app_data.reset();
    if (c.without_profile) layout.profile.reset();

    Events events;
    const Result<InstallResult> result =
        run_install(events, options(p.install_dir, c.desktop, c.start_menu), test::carried(), layout);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(events.seen, test::first_phases(6));  // "Создание ярлыков" is announced all the same
    EXPECT_EQ(test::exists(profile.start_menu_link()), c.start_menu_link);
    EXPECT_EQ(test::exists(profile.desktop_link()), c.desktop_link);
    // An unchosen shortcut's folder is not even created.
    if (!c.start_menu_link) {
      EXPECT_FALSE(test::exists(microsoft));
    }
    if (!c.desktop_link) {
      EXPECT_FALSE(test::exists(desktop));
    }
  }
}

TEST(Install, AFailureEndsTheRunAtItsPhaseWithItsText) {
  using Hold = std::shared_ptr<void>;  // whatever must stay open while the run goes on
  // arrange prepares the failure, may change the payloads, and returns what must stay open; events
  // is how many phases are announced before the run stops; after checks what the failed run left
  // behind.
  struct Case {
    const char* name;
    std::function<Hold(FakeProfile&, const Paths&, Payloads&)> arrange;
    std::size_t events;
    std::function<std::string(const FakeProfile&, const Paths&)> text;
    std::function<void(const FakeProfile&, const Paths&)> after = [](const FakeProfile&, const Paths&) {};
  };
  // A void lambda, so ASSERT_TRUE can be used inside it.
  const auto folder = [](const std::wstring& path) { ASSERT_TRUE(::CreateDirectoryW(path.c_str(), nullptr)); };
  const auto volatile_key = [](const std::wstring& path) {
    // Its parent is not volatile, as HKCU\Software is not: only the product's keys below fail.
    win::UniqueKey parent;
    EXPECT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, path.substr(0, path.rfind(L'\\')).c_str(), 0, nullptr, 0,
                                KEY_ALL_ACCESS, nullptr, parent.put(), nullptr),
              ERROR_SUCCESS);
    HKEY key = nullptr;
    // The key itself is volatile, so the product's attempt to create an ordinary subkey under it
    // fails with ERROR_CHILD_MUST_BE_VOLATILE.
    EXPECT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS,
                                nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ::RegCloseKey(key);
  };
  // The launcher's expected bytes, captured by the cases that check partial or complete launcher
  // writes.
  const std::vector<std::uint8_t> input = test::bytes(test::launcher_input());

  const Case cases[] = {
      {"the folder is a file",
       [](FakeProfile&, const Paths& p, Payloads&) {
         // A file already standing at the folder's path makes folder creation fail with
         // ERROR_ALREADY_EXISTS in the first phase.
         test::write_file(p.install_dir, "a file");
         return Hold();
       },
       1,
       [](const FakeProfile&, const Paths& p) {
         return "не удалось создать папку установки " + narrow(p.install_dir) + ": " +
                win::os_error_text(ERROR_ALREADY_EXISTS);
       }},
      {"the old launcher is held open without sharing",
       [&](FakeProfile&, const Paths& p, Payloads&) {
         folder(p.install_dir);
         test::write_file(p.launcher_path, "old launcher");
         // With the old launcher open without sharing, it can be neither deleted nor opened, so
         // the second phase fails and the old content stays.
         auto held = std::make_shared<win::UniqueFile>(
             ::CreateFileW(p.launcher_path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
         EXPECT_TRUE(*held);
         return Hold(held);
       },
       2, [](const FakeProfile&, const Paths& p) { return replace_text(p.launcher_path, ERROR_SHARING_VIOLATION); },
       [](const FakeProfile&, const Paths& p) { EXPECT_EQ(test::read_text(p.launcher_path), "old launcher"); }},
      {"the payload ends inside its frame",
       [](FakeProfile&, const Paths&, Payloads& carried) {
         // Keeps only the first half of the compressed launcher, so decoding runs out inside the
         // frame and what was decoded stays on disk.
         carried.launcher_payload = carried.launcher_payload.first(carried.launcher_payload.size() / 2);
         return Hold();
       },
       2,
       [](const FakeProfile&, const Paths& p) {
         return "zstd decompress " + narrow(p.launcher_path) + ": incomplete frame";
       },
       [&](const FakeProfile&, const Paths& p) {
         // What was decoded stays: the start of the launcher.
         const std::vector<std::uint8_t> partial = test::read_file(p.launcher_path);
         EXPECT_GT(partial.size(), 0u);
         EXPECT_LT(partial.size(), input.size());
         EXPECT_TRUE(std::equal(partial.begin(), partial.end(), input.begin()));
       }},
      {"the old uninstaller is held open without sharing",  // its deletion fails unnoticed, then the write
       [&](FakeProfile&, const Paths& p, Payloads&) {
         folder(p.install_dir);
         test::write_file(p.uninstaller_path, "old uninstaller");
         auto held = std::make_shared<win::UniqueFile>(
             ::CreateFileW(p.uninstaller_path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
         EXPECT_TRUE(*held);
         return Hold(held);
       },
       3,
       [](const FakeProfile&, const Paths& p) {
         return "write " + narrow(p.uninstaller_path) + ": " + win::os_error_text(ERROR_SHARING_VIOLATION);
       },
       [&](const FakeProfile&, const Paths& p) {
         EXPECT_EQ(test::read_text(p.uninstaller_path), "old uninstaller");
         // The uninstaller fails in the third phase, after the launcher was written whole.
         EXPECT_EQ(test::read_file(p.launcher_path), input);
       }},
      {"a file is in the way of the Start-menu folder",
       [&](FakeProfile& profile, const Paths&, Payloads&) {
         // Every parent of the Programs folder is made beforehand, so only its last part collides
         // with a file and the fourth phase fails creating it.
         for (const wchar_t* part : {L"\\Microsoft", L"\\Microsoft\\Windows", L"\\Microsoft\\Windows\\Start Menu",
                                     L"\\Microsoft\\Windows\\Start Menu\\Programs"}) {
           folder(profile.roaming() + part);
         }
         test::write_file(profile.start_menu_folder(), "a file");
         return Hold();
       },
       4,
       [](const FakeProfile& profile, const Paths&) {
         return "create " + narrow(profile.start_menu_folder()) + ": " + win::os_error_text(ERROR_ALREADY_EXISTS);
       }},
      {"the application key cannot be created",
       [&](FakeProfile& profile, const Paths&, Payloads&) {
         // The vendor key is made volatile, so the application key below it cannot be created; the
         // uninstall key, checked afterwards, was never written.
         volatile_key(profile.key(product::kVendorKey));
         return Hold();
       },
       5,
       [](const FakeProfile&, const Paths&) {
         // The key as the product names it, whatever root the test gave it.
         return "create Software\\Kestrune\\Kestrune: " + win::os_error_text(ERROR_CHILD_MUST_BE_VOLATILE);
       },
       [](const FakeProfile& profile, const Paths&) {
         EXPECT_TRUE(test::registry_tree(profile.key(product::kUninstallKey)).empty());
       }},
      {"the protocol's icon key cannot be created",
       [&](FakeProfile& profile, const Paths&, Payloads&) {
         // The protocol key itself is volatile: its default value is written, then its DefaultIcon
         // subkey fails.
         volatile_key(profile.key(product::kProtocolKey));
         return Hold();
       },
       5,
       [](const FakeProfile&, const Paths&) {
         return "create Software\\Classes\\kestrune\\DefaultIcon: " + win::os_error_text(ERROR_CHILD_MUST_BE_VOLATILE);
       },
       [](const FakeProfile& profile, const Paths& p) {
         // What was registered before the failure stays.
         EXPECT_EQ(test::reg_text(test::read_raw(HKEY_CURRENT_USER, profile.key(product::kAppKey), L"")),
                   p.install_dir);
         EXPECT_EQ(test::reg_text(test::read_raw(HKEY_CURRENT_USER, profile.key(product::kProtocolKey), L"")),
                   product::kProtocolName);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeProfile profile;
    const Paths p(profile.home() + L"\\Kestrune");
    bool recorded = false;
    // Each case gets its own copy, so a case that trims the payload does not affect the next.
    Payloads payloads = test::carried();
    Events events;
    {
      Hold held = c.arrange(profile, p, payloads);
      // A folder that the run makes is recorded as the product's as soon as it is made.
      recorded = c.events > 1 && !test::exists(p.install_dir);
      const Result<InstallResult> result =
          run_install(events, options(p.install_dir, true, true), payloads, profile.layout());
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), c.text(profile, p));
    }
    EXPECT_EQ(events.seen, test::first_phases(c.events));
    c.after(profile, p);
    // Runs that stop before the fourth phase never reach the links.
    if (c.events < 4) {
      EXPECT_FALSE(test::exists(profile.start_menu_link()));
    }
    // Before the fifth phase the application key holds at most the owned-folder record, and holds
    // it only when the run made the folder.
    if (c.events < 5) {
      EXPECT_EQ(tree_of(profile.key(product::kAppKey)),
                recorded
                    ? expected_tree({{product::kOwnedFolderValue, p.install_dir},
                                     {product::kOwnedFolderFinalPathValue, win::final_path(p.install_dir).value()}})
                    : Tree());
    }
    if (c.events == 4) {
      EXPECT_FALSE(test::exists(profile.desktop_link()));  // the Start-menu step came first
    }
  }
}

TEST(Install, RefusesAFolderTextWithANulBeforeCreatingAnything) {
  // The system would stop reading the text at the NUL and make the folder named by its start.
  FakeProfile profile;
  // The explicit length keeps the embedded NUL and the characters after it in the text.
  const std::wstring install_dir = profile.home() + std::wstring(L"\\Kes\0trune", 11);
  Events events;
  const Result<InstallResult> result =
      run_install(events, options(install_dir, true, true), test::carried(), profile.layout());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "не удалось создать папку установки " + narrow(install_dir) + ": " +
                                win::os_error_text(ERROR_INVALID_NAME));
  EXPECT_EQ(events.seen, test::first_phases(1));
  // Nothing named by the text before the NUL was created, and nothing was recorded.
  EXPECT_FALSE(test::exists(profile.home() + L"\\Kes"));
  EXPECT_TRUE(test::registry_tree(profile.key(product::kAppKey)).empty());
}

TEST(Install, RecordsTheFolderAsTheProductsOnlyWhenItMadeItOrFoundItEmpty) {
  FakeProfile profile;
  // Reads the owned-folder value: absent gives nullopt, and when present it must be REG_SZ.
  const auto record = [&] {
    const test::RawValue value =
        test::read_raw(HKEY_CURRENT_USER, profile.key(product::kAppKey), product::kOwnedFolderValue);
    EXPECT_TRUE(!value.present || value.type == REG_SZ);
    return value.present ? std::optional<std::wstring>(test::reg_text(value)) : std::nullopt;
  };
  const auto install = [&](const std::wstring& install_dir) {
    Events events;
    const Result<InstallResult> result =
        run_install(events, options(install_dir, false, false), test::carried(), profile.layout());
    EXPECT_TRUE(result.ok()) << result.error();
  };

  // A run that made its folder and failed later leaves the record; the retry finds the folder
  // no longer empty, and so does a rerun that spells the folder otherwise: both keep it.
  const std::wstring made = profile.home() + L"\\Games\\Kestrune";
  Payloads broken = test::carried();
  broken.launcher_payload = broken.launcher_payload.first(broken.launcher_payload.size() / 2);
  Events events;
  // The cut payload fails in the second phase, after the folder was made and recorded.
  ASSERT_FALSE(run_install(events, options(made, false, false), broken, profile.layout()).ok());
  EXPECT_EQ(record(), made);
  install(made);
  EXPECT_EQ(record(), made);
  // Other case, a forward slash, a ".." part and a trailing backslash all name the same folder: it
  // is found full, so the record stays and keeps the original spelling.
  install(profile.home() + L"\\GAMES\\kestrune\\");
  EXPECT_EQ(record(), made);
  install(profile.home() + L"\\Games\\..\\Games/Kestrune");
  EXPECT_EQ(record(), made);

  // The user removed that folder and made one of his own under the same name: not the same.
  const std::wstring remade = profile.home() + L"\\Saves";
  // A new folder is recorded; once the product's files are deleted and a file of the user's is
  // added, the next run finds it occupied and removes the record.
  install(remade);
  EXPECT_EQ(record(), remade);
  for (const wchar_t* name : {L"\\kestrune.exe", L"\\uninstall.exe"})
    ASSERT_TRUE(::DeleteFileW((remade + name).c_str()));
  test::write_file(remade + L"\\world.dat", "the user's");
  install(remade);
  EXPECT_EQ(record(), std::nullopt);

  // A folder that already held the user's things is not the product's: the record goes.
  const std::wstring occupied = profile.home() + L"\\Documents";
  ASSERT_TRUE(::CreateDirectoryW(occupied.c_str(), nullptr));
  test::write_file(occupied + L"\\notes.txt", "the user's");
  install(occupied);
  EXPECT_EQ(record(), std::nullopt);
  install(occupied);
  EXPECT_EQ(record(), std::nullopt);

  // An empty folder is as good as a new one; a run into another folder records that one.
  const std::wstring empty = profile.home() + L"\\Empty";
  ASSERT_TRUE(::CreateDirectoryW(empty.c_str(), nullptr));
  install(empty);
  EXPECT_EQ(record(), empty);
  install(made);
  EXPECT_EQ(record(), std::nullopt) << "the product's files there are no proof on their own";
}

// A read-only old launcher must not stop the replacement; the new launcher's bytes are checked.
TEST(Install, ReplacesAReadOnlyLauncher) {
  FakeProfile profile;
  const Paths p(profile.home() + L"\\Kestrune");
  ASSERT_TRUE(::CreateDirectoryW(p.install_dir.c_str(), nullptr));
  test::write_file(p.launcher_path, "old launcher");
  ASSERT_TRUE(::SetFileAttributesW(p.launcher_path.c_str(), FILE_ATTRIBUTE_READONLY));

  Events events;
  const Result<InstallResult> result =
      run_install(events, options(p.install_dir, false, false), test::carried(), profile.layout());
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(test::read_file(p.launcher_path), test::bytes(test::launcher_input()));
}

TEST(Install, StopsARunningLauncherBeforeReplacingIt) {
  FakeProfile profile;
  const Paths p(profile.home() + L"\\Kestrune");
  ASSERT_TRUE(::CreateDirectoryW(p.install_dir.c_str(), nullptr));
  test::write_file(p.launcher_path, test::bytes(test::sample_launcher()));
  // The sample launcher is started with "--stay-running", so it is still running when the
  // installation begins.
  std::wstring line = L"\"" + p.launcher_path + L"\" --stay-running";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(::CreateProcessW(p.launcher_path.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startup, &info));
  win::UniqueHandle process(info.hProcess), thread(info.hThread);
  // Waiting for the launch record ensures the launcher had started before the run.
  ASSERT_TRUE(test::wait_for_record(p.install_dir, std::chrono::seconds(30))) << "the launcher did not start";
  // Running, its executable cannot be deleted: only stopping it lets the run replace it.
  ASSERT_EQ(::WaitForSingleObject(process.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));

  Events events;
  const Result<InstallResult> result =
      run_install(events, options(p.install_dir, false, false), test::carried(), profile.layout());
  // Checked before the run's result: by the time run_install returns, the launcher has exited.
  EXPECT_EQ(::WaitForSingleObject(process.get(), 0), static_cast<DWORD>(WAIT_OBJECT_0));
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(test::read_file(p.launcher_path), test::bytes(test::launcher_input()));
  // Ends the launcher if it is still running, so the test leaves no process behind.
  if (::WaitForSingleObject(process.get(), 0) != WAIT_OBJECT_0) ::TerminateProcess(process.get(), 1);
}

TEST(Install, UsesTheFolderExactlyAsGiven) {
  struct Case {
    const wchar_t* folder;  // below the profile
    const wchar_t* launcher;
  };
  const Case cases[] = {
      {L"\\Kestrune\\", L"\\Kestrune\\kestrune.exe"},  // the trailing backslash stays in install_dir only
      {L"\\Мои игры & (моды)\\Kestrune", L"\\Мои игры & (моды)\\Kestrune\\kestrune.exe"},
      {L"\\Games/Kestrune", L"\\Games/Kestrune\\kestrune.exe"},
  };
  for (const Case& c : cases) {
    FakeProfile profile;
    const std::wstring install_dir = profile.home() + c.folder, launcher_path = profile.home() + c.launcher;
    // The launcher file name is cut from the end and the uninstaller's name appended, so the
    // uninstaller sits beside the launcher with a single separator even when the folder ends in
    // one.
    const std::wstring uninstaller_path =
        launcher_path.substr(0, launcher_path.size() - std::wstring_view(product::kLauncherExe).size()) +
        product::kUninstallerExe;
    SCOPED_TRACE(narrow(install_dir));

    Events events;
    const Result<InstallResult> result =
        run_install(events, options(install_dir, false, false, true), test::carried(), profile.layout());
    ASSERT_TRUE(result.ok()) << result.error();
    // The result repeats the folder exactly as given, while the launcher path has a single
    // separator before the file name.
    EXPECT_EQ(result->installDir, narrow(install_dir));
    EXPECT_EQ(result->launcherExe, narrow(launcher_path));
    EXPECT_TRUE(result->launchAfter);
    EXPECT_EQ(test::read_file(launcher_path), test::bytes(test::launcher_input()));
    EXPECT_TRUE(test::exists(uninstaller_path));
    const auto text = [&](const wchar_t* key, const wchar_t* name) {
      return test::reg_text(test::read_raw(HKEY_CURRENT_USER, profile.key(key), name));
    };
    // The application key keeps the folder as given, trailing backslash or forward slash included.
    EXPECT_EQ(text(product::kAppKey, L""), install_dir);
    EXPECT_EQ(text(product::kUninstallKey, L"InstallLocation"), L"\"" + install_dir + L"\"");
    EXPECT_EQ(text(product::kUninstallKey, L"UninstallString"), L"\"" + uninstaller_path + L"\"");
    EXPECT_EQ(text(product::kUninstallKey, L"DisplayIcon"), launcher_path + L",0");
  }
}

TEST(Install, KeepsWhatOthersPutIntoTheProductsKeys) {
  FakeProfile profile;
  const std::wstring install_dir = profile.home() + L"\\Kestrune";
  const std::wstring edit_key = profile.key(product::kProtocolKey) + L"\\shell\\edit";
  // Three foreign values: one in the uninstall key, one in the application key, and the default
  // value of an extra verb under the protocol's shell key.
  for (const auto& [key, name] : {std::pair{profile.key(product::kUninstallKey), L"Comments"},
                                  {profile.key(product::kAppKey), L"Theme"},
                                  {edit_key, L""}}) {
    HKEY handle = nullptr;
    ASSERT_EQ(
        ::RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr),
        ERROR_SUCCESS);
    const std::vector<std::uint8_t> data = test::reg_sz_bytes(L"not ours");
    ::RegSetValueExW(handle, name, 0, REG_SZ, data.data(), static_cast<DWORD>(data.size()));
    ::RegCloseKey(handle);
  }

  Events events;
  ASSERT_TRUE(run_install(events, options(install_dir, false, false), test::carried(), profile.layout()).ok());
  EXPECT_EQ(test::reg_text(test::read_raw(HKEY_CURRENT_USER, profile.key(product::kUninstallKey), L"Comments")),
            L"not ours");
  EXPECT_EQ(test::reg_text(test::read_raw(HKEY_CURRENT_USER, profile.key(product::kAppKey), L"Theme")), L"not ours");
  EXPECT_EQ(test::reg_text(test::read_raw(HKEY_CURRENT_USER, edit_key, L"")), L"not ours");
  // The product's own value is still written beside the foreign one.
  EXPECT_EQ(test::reg_text(test::read_raw(HKEY_CURRENT_USER, profile.key(product::kAppKey), L"")), install_dir);
}

TEST(Install, AFullDiskStopsTheLauncherWriteWithTheSystemsText) {
  // A host-provided small disk; the ".mounted" marker shows it was mounted, and without it the
  // test is skipped.
  const std::optional<std::wstring> disk = test::host_fixture(L"full-disk");
  if (!disk || !test::exists(*disk + L"\\.mounted")) {
    GTEST_SKIP() << "no small tmpfs could be mounted (see mount.log beside it); the disk-full case needs one";
  }
  FakeProfile profile;
  const Paths p(*disk + L"\\Kestrune");
  Events events;
  const Result<InstallResult> result =
      run_install(events, options(p.install_dir, false, false), test::carried(), profile.layout());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "write " + narrow(p.launcher_path) + ": " + win::os_error_text(ERROR_DISK_FULL));
  // Two phases: the run stops while writing the launcher, reporting ERROR_DISK_FULL under the
  // "write" prefix.
  EXPECT_EQ(events.seen, test::first_phases(2));
  // The part that fitted stays.
  const std::vector<std::uint8_t> partial = test::read_file(p.launcher_path);
  EXPECT_GT(partial.size(), 0u);
  // The partial launcher must be shorter than the full one, and longer than nothing.
  EXPECT_LT(partial.size(), test::launcher_input().size());
  ::DeleteFileW(p.launcher_path.c_str());
  ::RemoveDirectoryW(p.install_dir.c_str());
}

// Here rather than beside the registration's other tests: it starts a launcher, which the
// installations of the tests that run at the same time would stop.
TEST(RegisterProduct, AKestruneLinkStartsTheLauncherWithTheLinkAsItsOnlyArgument) {
  // The folder has non-ASCII letters, spaces and an ampersand, so the registered command must
  // quote it correctly.
  FakeProfile profile;
  const std::wstring install_dir = profile.home() + L"\\Мои игры & моды\\Kestrune",
                     launcher_path = install_dir + L"\\" + product::kLauncherExe;
  test::Events events;
  const Result<InstallResult> installed =
      run_install(events, {narrow(install_dir), false, false, false}, test::carried(), profile.layout());
  ASSERT_TRUE(installed.ok()) << installed.error();
  // The installed launcher is replaced with the sample, which records its path and arguments when
  // started.
  test::write_file(launcher_path, test::bytes(test::sample_launcher()));

  // What the shell does for kestrune://anything: the link in place of %1, then run.
  std::wstring command =
      test::reg_text(test::read_raw(HKEY_CURRENT_USER, profile.key(product::kProtocolCommandKey), L""));
  const std::size_t at = command.find(L"%1");
  ASSERT_NE(at, std::wstring::npos) << narrow(command);
  // Replaces only the first "%1" with the link, as the shell would.
  command.replace(at, 2, L"kestrune://anything");
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  // With no application name, CreateProcessW takes the program from the command line's first
  // token, so the quotes around the launcher path are what keep its spaces and ampersand together.
  ASSERT_TRUE(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
      << narrow(command);
  win::UniqueHandle process(info.hProcess), thread(info.hThread);
  // Waits up to 30 seconds for the launcher to exit before reading what it recorded.
  ASSERT_EQ(::WaitForSingleObject(process.get(), 30'000), static_cast<DWORD>(WAIT_OBJECT_0));

  const std::optional<test::LaunchRecord> record = test::wait_for_record(install_dir, std::chrono::seconds(5));
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->exe, launcher_path);
  // The link arrives as the only argument, with its quotes removed.
  EXPECT_EQ(record->args, std::vector<std::wstring>{L"kestrune://anything"});
}

}  // namespace
}  // namespace kestrune::install
