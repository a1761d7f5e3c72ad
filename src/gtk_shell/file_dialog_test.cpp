#include "file_dialog.hpp"

#include <gtest/gtest.h>

namespace inkforge::gtk {
namespace {

// The cases cover lowercase, uppercase, a leading digit, the wildcard, the empty string and a
// literal star inside an extension.
TEST(ExtensionGlob, MatchesEveryLetterCase) {
  struct Case {
    const char* extension;
    const char* glob;
  } cases[] = {
      {"docx", "*.[dD][oO][cC][xX]"},
      {"MD", "*.[mM][dD]"},
      {"7z", "*.7[zZ]"},
      {"*", "*"},
      {"", "*"},
      {"a*b", "*.[aA][*][bB]"},
  };
  for (const Case& c : cases) {
    // Names the failing extension in the report.
    SCOPED_TRACE(c.extension);
    EXPECT_EQ(extension_glob(c.extension), c.glob);
  }
}

}  // namespace
}  // namespace inkforge::gtk
