// Finding and loading the WebView2 runtime from registry values, with throwaway keys in place
// of the updater's and a fake runtime library; and the rules the host applies to page URIs.
#include <gtest/gtest.h>

#include "shell/webview2_handlers.hpp"
#include "shell/webview2_runtime.hpp"
#include "support/test_support.hpp"
#include "win/text.hpp"

namespace kestrune {
namespace {

// Writes a string value under HKEY_CURRENT_USER; RegSetKeyValueW creates the subkey when it is
// missing, so the rows need not create their keys first.
void set_text(const std::wstring& path, const wchar_t* name, std::wstring_view value) {
  const auto data = test::reg_sz_bytes(value);
  ASSERT_EQ(
      ::RegSetKeyValueW(HKEY_CURRENT_USER, path.c_str(), name, REG_SZ, data.data(), static_cast<DWORD>(data.size())),
      ERROR_SUCCESS);
}

// A runtime folder tree under a temporary folder: Application\<version>\EBWebView\x64\....
struct Installed {
  test::TempDir root;
  // Makes Application\<version>\EBWebView\x64 one level per call, since CreateDirectoryW makes
  // only one level; the empty part makes the version folder itself. Failures are ignored, so a
  // second add finds Application already there. Returns the library's full path, the exact string
  // the discovery test expects back.
  std::wstring add(const std::wstring& version) const {
    std::wstring folder = root / L"Application";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    for (const wchar_t* part : {L"", L"\\EBWebView", L"\\EBWebView\\x64"}) {
      ::CreateDirectoryW((folder + L"\\" + version + part).c_str(), nullptr);
    }
    const std::wstring library = folder + L"\\" + version + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
    // The fake library is what load_webview2_runtime is expected to accept, so a found path is
    // also a loadable one.
    EXPECT_TRUE(::CopyFileW((test::built_program(L"fake_webview2.dll")).c_str(), library.c_str(), FALSE));
    return library;
  }
  std::wstring application() const { return root / L"Application"; }
};

// Two client-state keys and three client keys in a throwaway tree.
struct Keys {
  test::TempKey root;
  std::array<std::wstring, 2> state{root.path() + L"\\state-machine", root.path() + L"\\state-user"};
  std::array<std::wstring, 3> clients{root.path() + L"\\clients-1", root.path() + L"\\clients-2",
                                      root.path() + L"\\clients-3"};
  // Both lists keep the order in which the rows expect them to be searched: state[0], state[1],
  // then clients[0] to clients[2].
  std::array<RuntimeKey, 2> state_keys{
      {{HKEY_CURRENT_USER, state[0].c_str(), KEY_WOW64_32KEY}, {HKEY_CURRENT_USER, state[1].c_str(), KEY_WOW64_32KEY}}};
  std::array<RuntimeKey, 3> client_keys{{{HKEY_CURRENT_USER, clients[0].c_str()},
                                         {HKEY_CURRENT_USER, clients[1].c_str()},
                                         {HKEY_CURRENT_USER, clients[2].c_str()}}};
  // Holds both key lists; the rows show the state keys are consulted before any client key.
  RuntimeSearch search() const { return {state_keys, client_keys}; }
};

TEST(RuntimeDiscovery, TakesTheFirstRegisteredFolderThatHoldsTheLibrary) {
  Installed installed;
  const std::wstring v120 = installed.add(L"120.0.2210.91");
  const std::wstring v121 = installed.add(L"121.0.2277.83");
  const std::wstring app = installed.application();

  struct Row {
    const char* name;
    std::function<void(const Keys&)> arrange;
    std::optional<std::wstring> expected;  // nothing: not found
  };
  // Each row shows one ordering rule. For example, the stale row points state[0] at
  // app\99.0.1150.30, which has no library, so the search goes on to state[1] and returns v120.
  const Row rows[] = {
      {"the machine's client state",
       [&](const Keys& k) {
         set_text(k.state[0], L"EBWebView", app + L"\\121.0.2277.83");
         set_text(k.state[1], L"EBWebView", app + L"\\120.0.2210.91");
       },
       v121},
      {"a stale machine state falls through to the user's",
       [&](const Keys& k) {
         set_text(k.state[0], L"EBWebView", app + L"\\99.0.1150.30");
         set_text(k.state[1], L"EBWebView", app + L"\\120.0.2210.91");
       },
       v120},
      {"client state wins over location and pv",
       [&](const Keys& k) {
         set_text(k.state[1], L"EBWebView", app + L"\\120.0.2210.91");
         set_text(k.clients[0], L"location", app);
         set_text(k.clients[0], L"pv", L"121.0.2277.83");
       },
       v120},
      {"location and pv, after a 0.0.0.0 placeholder",
       [&](const Keys& k) {
         set_text(k.clients[0], L"location", app);
         set_text(k.clients[0], L"pv", L"0.0.0.0");
         set_text(k.clients[2], L"location", app + L"\\");
         set_text(k.clients[2], L"pv", L"121.0.2277.83");
       },
       v121},
      {"a version without a location is passed over",
       [&](const Keys& k) {
         // clients[0] has a pv but no location, so no folder can be built from it and clients[1]
         // decides.
         set_text(k.clients[0], L"pv", L"121.0.2277.83");
         set_text(k.clients[1], L"location", app);
         set_text(k.clients[1], L"pv", L"120.0.2210.91");
       },
       v120},
      {"registered, but no library on disk",
       [&](const Keys& k) {
         // Version 118 is registered in both places but was never added to the folder tree, so
         // every candidate fails the library check.
         set_text(k.state[0], L"EBWebView", app + L"\\118.0.2088.46");
         set_text(k.clients[2], L"location", app);
         set_text(k.clients[2], L"pv", L"118.0.2088.46");
       },
       std::nullopt},
      {"nothing registered", [](const Keys&) {}, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row arranges its values in a Keys of its own.
    Keys keys;
    row.arrange(keys);
    auto found = find_webview2_runtime(keys.search());
    if (row.expected) {
      ASSERT_TRUE(found) << found.error();
      // The found path must equal the library path character for character, not just point at the
      // same file.
      EXPECT_EQ(test::narrow(*found), test::narrow(*row.expected));
    } else {
      ASSERT_FALSE(found);
      // Every not-found case, whether registered or not, gives this exact message.
      EXPECT_EQ(found.error(),
                "the WebView2 runtime is not installed: no registered folder holds EmbeddedBrowserWebView.dll");
    }
  }
}

TEST(RuntimeLoading, GivesTheEntryPointOrSaysWhatIsMissing) {
  Installed installed;
  const std::wstring library = installed.add(L"120.0.2210.91");
  // The fake library exports the entry point, so the loaded function pointer is set.
  auto entry = load_webview2_runtime(library);
  ASSERT_TRUE(entry) << entry.error();
  EXPECT_NE(entry->create_environment, nullptr);

  // A library without the entry point (a system DLL under the runtime's name).
  const std::wstring impostor = installed.root / L"EmbeddedBrowserWebView.dll";
  wchar_t system[MAX_PATH];
  ::GetSystemDirectoryW(system, MAX_PATH);
  // version.dll loads as a library but lacks the runtime's export, which isolates the
  // missing-export error from the missing-file one.
  ASSERT_TRUE(::CopyFileW((std::wstring(system) + L"\\version.dll").c_str(), impostor.c_str(), FALSE));
  auto missing_export = load_webview2_runtime(impostor);
  ASSERT_FALSE(missing_export);
  // rfind(prefix, 0) == 0 checks that the message starts with the prefix; the system text after ":
  // " is left unchecked.
  EXPECT_EQ(missing_export.error().rfind(
                "find CreateWebViewEnvironmentWithOptionsInternal in " + test::narrow(impostor) + ": ", 0),
            0u)
      << missing_export.error();

  // A path that does not exist must fail at the load step, named by its full path.
  auto missing_file = load_webview2_runtime(installed.root / L"nothing.dll");
  ASSERT_FALSE(missing_file);
  EXPECT_EQ(missing_file.error().rfind("load " + test::narrow(installed.root / L"nothing.dll") + ": ", 0), 0u)
      << missing_file.error();
}

TEST(PageUris, OnlyTheOwnOriginCounts) {
  const std::wstring_view origin = L"http://kestrune.localhost";
  // Only the exact origin followed by nothing or by '/' counts. A longer host, a port, user info,
  // another scheme or the origin inside a query all fall outside.
  const std::pair<const wchar_t*, bool> rows[] = {
      {L"http://kestrune.localhost/index.html", true},
      {L"http://kestrune.localhost/", true},
      {L"http://kestrune.localhost", true},
      {L"http://kestrune.localhost/assets/x.js?v=1#top", true},
      {L"http://kestrune.localhost.example.com/index.html", false},
      {L"http://kestrune.localhost:8080/index.html", false},
      {L"http://kestrune.localhost@example.com/", false},
      {L"https://kestrune.localhost/index.html", false},
      {L"http://example.com/?http://kestrune.localhost/", false},
      {L"about:blank", false},
      {L"", false},
  };
  for (const auto& [uri, inside] : rows) EXPECT_EQ(is_under_origin(uri, origin), inside) << test::narrow(uri);
}

TEST(PageUris, TheAssetKeyIsThePathAlone) {
  const std::wstring_view origin = L"http://kestrune.localhost";
  // Query and fragment are dropped, a bare origin maps to "/", and percent escapes are kept
  // undecoded.
  const std::pair<const wchar_t*, const char*> rows[] = {
      {L"http://kestrune.localhost/index.html", "/index.html"},
      {L"http://kestrune.localhost/index.html?key=1", "/index.html"},
      {L"http://kestrune.localhost/assets/index-AbC.js#x", "/assets/index-AbC.js"},
      {L"http://kestrune.localhost", "/"},
      {L"http://kestrune.localhost/?x", "/"},
      {L"http://kestrune.localhost/assets/%D0%B0.css", "/assets/%D0%B0.css"},
  };
  for (const auto& [uri, key] : rows) EXPECT_EQ(asset_path_of(uri, origin), key) << test::narrow(uri);
}

}  // namespace
}  // namespace kestrune
