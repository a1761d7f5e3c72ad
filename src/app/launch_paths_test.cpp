/*
 * Tests the launch-path rules, from the Markdown extension test and single-argument parsing to
 * collecting, storing and announcing paths. The parsing cases run with a made-up folder, while
 * LaunchPathsOnDisk builds a temporary tree with real files, an option-like file and a folder link
 * so canonicalisation can be checked. The second-launch and announce tests use FakeShellApp, whose
 * one CallLog records emitted events and window steps in order, so each test compares the whole
 * log.
 */
#include "launch_paths.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "testing/fake_shell.hpp"

namespace inkforge {
namespace {

namespace fs = std::filesystem;
using testing::FakeShellApp;

// The table shows that only the last component's extension counts, in any case: "..md" and "x.md/"
// are Markdown, while ".md", "dir/.md" and "dir.md/readme" are not.
TEST(IsMarkdownPath, LooksAtTheExtensionOfTheLastComponentOnly) {
  struct Case {
    const char* path;
    bool markdown;
  } cases[] = {
      {"note.md", true},      {"note.MD", true},         {"a.Markdown", true},
      {"x.tar.md", true},     {"/home/u/笔记.md", true}, {"dir/sub.d/x.mD", true},
      {"..md", true},         {"x.md/", true},           {"note.md.txt", false},
      {".md", false},         {"dir/.md", false},        {"readme", false},
      {"name.", false},       {"dir.md/readme", false},  {"x.mdx", false},
      {"x.markdown~", false}, {"x.m d", false},          {"", false},
      {"a.\xff\xfe", false},  {"C:\\notes\\a.md", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(is_markdown_path(c.path), c.markdown);
  }
}

// Each case passes through the rules in their fixed order, so a text that fails one rule may still
// match a later one.
TEST(ParseOpenArgument, AppliesTheTrimUrlWindowsAndPlainRulesInOrder) {
  const fs::path cwd = "/work/here";
  struct Case {
    const char* argument;
    const char* expected;  // nullptr: nothing
  } cases[] = {
      // Blanks (any Unicode white space) and then quotes, as many as there are.
      {"  \"/abs/a.md\"  ", "/abs/a.md"},
      {"\"\"\"x.md\"\"", "/work/here/x.md"},
      {"\xE3\x80\x80/abs/a.md\xC2\xA0\t\n", "/abs/a.md"},
      // Blanks inside the quotes stay, so the extension is "md ".
      {"\" /abs/a.md \"", nullptr},
      {"   ", nullptr},
      {"\"\"", nullptr},
      {"", nullptr},
      // File URLs: no extension test; only local files.
      {"file:///tmp/a%20b.md", "/tmp/a b.md"},
      {"file:///tmp/note.txt", "/tmp/note.txt"},
      {"FILE:///tmp/a.md", "/tmp/a.md"},
      {"File://localhost/tmp/a.md", "/tmp/a.md"},
      {"file://LOCALHOST/tmp/%E7%AC%94%E8%AE%B0.md", "/tmp/笔记.md"},
      {"file:///tmp/x/../y/./a.md", "/tmp/y/a.md"},
      {"file:///tmp/a.md?x=1#part", "/tmp/a.md"},
      {"file:///tmp\\sub\\a.md", "/tmp/sub/a.md"},
      {"file://C:/notes/a.md", "/C:/notes/a.md"},
      {"file:/tmp/a.md", "/work/here/file:/tmp/a.md"},
      {"file://server/share/a.md", nullptr},
      {"file:///tmp/%00.md", nullptr},
      // Other schemes give nothing, whatever the path ends in.
      {"https://example.com/notes/a.md", nullptr},
      {"http://user:pw@example.com:8080/a.md", nullptr},
      {"ftp://example.com/a.md", nullptr},
      {"notes-app://open/a.md", nullptr},
      // A text with "://" that is no URL falls through to the plain-path rule.
      {"http://exa mple.com/a.md", "/work/here/http://exa mple.com/a.md"},
      {"http://example.com:99999/a.md", "/work/here/http://example.com:99999/a.md"},
      {"/abs/x://y.md", "/abs/x://y.md"},
      // Drive and UNC texts are taken as they are, with the extension test.
      {"C:\\notes\\a.md", "C:\\notes\\a.md"},
      {"c:/notes/a.MD", "c:/notes/a.MD"},
      {"\"C:\\My Notes\\a.md\"", "C:\\My Notes\\a.md"},
      {"C://notes/a.md", "C://notes/a.md"},
      {"C:\\notes\\a.txt", nullptr},
      {"\\\\server\\share\\a.md", "\\\\server\\share\\a.md"},
      {"\\\\server\\share\\a.txt", nullptr},
      {"1:\\a.md", "/work/here/1:\\a.md"},
      // Plain paths: relative ones belong to the given folder.
      {"sub/a.md", "/work/here/sub/a.md"},
      {"-x.md", "/work/here/-x.md"},
      {"/abs/readme", nullptr},
      {"a.txt", nullptr},
  };
  // SCOPED_TRACE tags each failure with the argument, since every case shares one test.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    std::optional<std::string> parsed = parse_open_argument(c.argument, cwd);
    if (c.expected) {
      ASSERT_TRUE(parsed.has_value());
      EXPECT_EQ(*parsed, c.expected);
    } else {
      // The message is streamed only when the check fails, that is when a value came back, so the
      // unexpected result is printed.
      EXPECT_FALSE(parsed.has_value()) << *parsed;
    }
  }
}

// real/a.md, real/b.md, real/note.txt, -x.md and link -> real.
class LaunchPathsOnDisk : public ::testing::Test {
 protected:
  // Creates a unique temporary folder holding a real subfolder with two Markdown files and a text
  // file, a file whose name starts with '-', and a directory link to the subfolder.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "launch-paths.XXXXXX").string();
    // mkdtemp fills in the X characters of the pattern in place, so pattern then names the created
    // folder.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    // Canonicalising the root matters because collect returns canonical paths; if the temporary
    // folder is reached through a link, expected strings built from an uncanonical root would
    // differ.
    root = fs::canonical(pattern);
    fs::create_directory(root / "real");
    for (const char* name : {"a.md", "b.md", "note.txt"}) {
      std::ofstream(root / "real" / name) << "# " << name << "\n";
    }
    std::ofstream(root / "-x.md") << "# option-like\n";
    // The link lets "link/a.md" resolve through canonicalisation to the same text as real("a.md").
    fs::create_directory_symlink(root / "real", root / "link");
  }
  void TearDown() override {
    // The on-disk test moves the working directory into the tree, so it is moved out before the
    // tree is removed.
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(root);
  }

  std::string real(const char* name) const { return (root / "real" / name).string(); }
  std::string at(const char* relative) const { return (root / relative).string(); }

  fs::path root;
};

// Missing files stay as given because canonicalisation fails for them, and the two backslash forms
// are not absolute on this system, so they are never canonicalised.
TEST_F(LaunchPathsOnDisk, CollectsCanonicalPathsAndKeepsWhatCannotBeCanonicalised) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> expected;
  } cases[] = {
      {"quoted and blank, through a link", {" \"" + at("link/a.md") + "\" "}, {real("a.md")}},
      {"relative to the given folder",
       {"link/b.md", "./real/../real/a.md"},
       {real("b.md"), real("a.md")}},
      {"a text file by path is dropped, by file URL it is kept",
       {real("note.txt"), "file://" + at("link/note.txt")},
       {real("note.txt")}},
      {"an option is skipped, the same with a blank in front is a path",
       {"-x.md", "--verbose", " -x.md", "-"},
       {at("-x.md")}},
      {"missing files are kept as given, relative ones anchored",
       {at("gone/missing.md"), "missing.md"},
       {at("gone/missing.md"), at("missing.md")}},
      {"drive and UNC texts stay as they are",
       {"C:\\notes\\a.md", "\\\\server\\share\\b.markdown"},
       {"C:\\notes\\a.md", "\\\\server\\share\\b.markdown"}},
      {"duplicates are kept here",
       {"link/a.md", "real/a.md", at("real/a.md")},
       {real("a.md"), real("a.md"), real("a.md")}},
      {"web URLs and non-Markdown give nothing",
       {"https://example.com/a.md", "readme", "\"\""},
       {}},
  };
  // Relative arguments use the given folder, not this process's working directory.
  fs::current_path(root / "real");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases pass root as the folder while the process sits in root/real; "link/b.md" exists
    // only from root, so a result proves the given folder was used.
    EXPECT_EQ(collect_launch_paths(c.arguments, root), c.expected);
  }
}

// The program path is dropped by the extension test and "--new-window" is skipped as an option,
// leaving the two anchored Markdown paths.
TEST_F(LaunchPathsOnDisk, SecondLaunchArgumentsIncludeTheProgramPath) {
  std::vector<std::string> delivered = {"/usr/bin/scrivlet", "a.md", "--new-window", "b.md"};
  EXPECT_EQ(collect_opened_paths(delivered, root / "real"),
            (std::vector<std::string>{real("a.md"), real("b.md")}));
}

// "link/a.md", "real/a.md" and the quoted absolute link path all canonicalise to real("a.md"), so
// the store keeps that path once after real("b.md") is added.
TEST_F(LaunchPathsOnDisk, TheStoreKeepsEachCanonicalPathOnce) {
  OpenedFilesState state;
  add_opened_files(state, collect_launch_paths(
                              std::vector<std::string>{"link/a.md", "real/a.md", at("real/b.md"),
                                                       "\"" + at("link/a.md") + "\""},
                              root));
  EXPECT_EQ(state.paths, (std::vector<std::string>{real("a.md"), real("b.md")}));
}

TEST(OpenedFiles, AddKeepsArrivalOrderWithoutDuplicatesAndTakeEmptiesTheList) {
  OpenedFilesState state;
  // The second "/x/a.md" within one call is already a duplicate.
  add_opened_files(state, {"/x/a.md", "/x/b.md", "/x/a.md"});
  // "/x/b.md" repeats an earlier call and is skipped, while the invalid byte in the last path is
  // stored in its replaced form.
  add_opened_files(state, {"/x/b.md", "/x/c.md", "/x/\xff.md"});
  // An empty list changes nothing.
  add_opened_files(state, {});
  EXPECT_EQ(state.paths,
            (std::vector<std::string>{"/x/a.md", "/x/b.md", "/x/c.md", "/x/\xEF\xBF\xBD.md"}));

  // Taking returns every stored path in arrival order and leaves the list empty.
  CommandResult first = take_opened_files(state);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first.value(), Json::array({"/x/a.md", "/x/b.md", "/x/c.md", "/x/\xEF\xBF\xBD.md"}));
  EXPECT_TRUE(state.paths.empty());
  // A second take with nothing new gives an empty array, not an error.
  CommandResult second = take_opened_files(state);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second.value(), Json::array());
}

TEST_F(LaunchPathsOnDisk, SecondLaunchAnnouncesItsPathsThenBringsTheWindowForward) {
  FakeShellApp app;
  // Failing show and unminimize still lets focus run, since their results are ignored.
  app.main_window.failing = {"show", "unminimize"};
  on_second_instance(app, {"/usr/bin/scrivlet", "a.md", "-q", "\"" + at("link/b.md") + "\""},
                     (root / "real").string());
  Json payload = Json::array({real("a.md"), real("b.md")});
  // The event comes before the window steps, and "-q" is skipped as an option.
  EXPECT_EQ(app.log,
            (testing::CallLog{"emit open-file " + payload.dump(), "show", "unminimize", "focus"}));
  EXPECT_TRUE(app.state.paths.empty()) << "handed-over paths are never stored";
}

// Without Markdown paths nothing happens when a tray host is present; without one the window is
// brought forward if it exists. With paths, the event is sent even when no window exists yet.
TEST(SecondLaunch, WithoutMarkdownChangesNothingUnlessNoTrayCouldBringTheWindowBack) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    bool tray_host;
    bool has_window;
    testing::CallLog expected;
  } cases[] = {
      {"only the program path", {"/usr/bin/scrivlet"}, true, true, {}},
      {"options and other files", {"/usr/bin/scrivlet", "-a.md", "x.txt"}, true, true, {}},
      {"no tray host", {"/usr/bin/scrivlet"}, false, true, {"show", "unminimize", "focus"}},
      {"no tray host, no window yet", {"/usr/bin/scrivlet"}, false, false, {}},
      {"paths but no window",
       {"/usr/bin/scrivlet", "/n/a.md"},
       true,
       false,
       {"emit open-file [\"/n/a.md\"]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeShellApp app;
    app.tray_host = c.tray_host;
    app.has_window = c.has_window;
    // The folder "/n" anchors any relative argument, though these cases only use absolute ones or
    // ones that are dropped.
    on_second_instance(app, c.arguments, "/n");
    EXPECT_EQ(app.log, c.expected);
  }
}

TEST(AnnounceOpenedFiles, SendsNothingForAnEmptyListAndValidTextOtherwise) {
  FakeShellApp app;
  // An empty list leaves the log empty: no event and no window steps.
  announce_opened_files(app, {});
  EXPECT_TRUE(app.log.empty());
  // The invalid sequence in the first path reaches the payload in its replaced form, and the
  // window steps follow the event.
  announce_opened_files(app, {"/n/\xC3.md", "/n/b.md"});
  EXPECT_EQ(app.log, (testing::CallLog{"emit open-file [\"/n/\xEF\xBF\xBD.md\",\"/n/b.md\"]",
                                       "show", "unminimize", "focus"}));
}

}  // namespace
}  // namespace inkforge
