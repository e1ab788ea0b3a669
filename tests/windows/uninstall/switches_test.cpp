// The uninstaller's switches: which arguments make the run silent or purge the data.
#include <gtest/gtest.h>

#include "uninstall/uninstall.hpp"
#include "uninstall/uninstall_support.hpp"

namespace kestrune::uninstall {
namespace {

using test::narrow;

TEST(Switches, MatchWholeArgumentsIgnoringAsciiCase) {
  struct Case {
    std::vector<std::wstring> arguments;
    bool silent;
    bool purge_data;
  };
  const Case cases[] = {
      {{}, false, false},
      {{L"/silent"}, true, false},
      {{L"--silent"}, true, false},
      {{L"/S"}, true, false},
      {{L"/s"}, true, false},
      {{L"-S"}, true, false},
      {{L"-s"}, true, false},
      {{L"/SILENT"}, true, false},
      {{L"--Silent"}, true, false},
      {{L"/q"}, true, false},
      {{L"/QUIET"}, true, false},
      {{L"/purge-data"}, false, true},
      {{L"--PURGE-DATA"}, false, true},
      {{L"extra", L"/Purge-Data", L"C:\\x", L"/s"}, true, true},
      // Near misses select nothing and are not errors.
      {{L"/silent=1"}, false, false},
      {{L"-silent"}, false, false},
      {{L"silent"}, false, false},
      {{L"/ s"}, false, false},
      {{L"/silent "}, false, false},
      {{L"/purge"}, false, false},
      {{L"/purge-data=1"}, false, false},
      {{L"/quietly"}, false, false},
      // Only ASCII letters fold: "/ѕ" with a Cyrillic dze is not "/s".
      {{L"/\u0455"}, false, false},
      {{L"/\u017F"}, false, false},  // long s
  };
  for (const Case& c : cases) {
    std::wstring shown;
    for (const std::wstring& argument : c.arguments) shown += L"[" + argument + L"]";
    const Switches switches = parse_switches(c.arguments);
    EXPECT_EQ(switches.silent, c.silent) << narrow(shown);
    EXPECT_EQ(switches.purge_data, c.purge_data) << narrow(shown);
  }
}

}  // namespace
}  // namespace kestrune::uninstall
