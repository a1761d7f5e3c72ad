/*
 * Tests the tray handlers with FakeShellApp, whose single CallLog records emitted events and
 * window steps in call order, so each case compares the complete log. The cases cover the menu
 * items, dispatch of menu ids, the termination request, filtering of tray icon events, and close
 * requests that hide the window instead of ending the program.
 */
#include "tray.hpp"

#include <gtest/gtest.h>

#include "app/testing/fake_shell.hpp"

namespace inkforge {
namespace {

using testing::CallLog;
using testing::FakeShellApp;

TEST(TrayMenu, ShowsTheWindowItemASeparatorAndQuit) {
  std::vector<TrayMenuItem> items = tray_menu_items();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].id, "show");
  EXPECT_EQ(items[0].text, "显示窗口");
  EXPECT_EQ(items[1].id, "");
  EXPECT_EQ(items[1].text, "");
  EXPECT_EQ(items[2].id, "quit");
  EXPECT_EQ(items[2].text, "退出");
}

// Ids are matched exactly, so "Quit" and the empty separator id do nothing. Quit emits whether or
// not a window exists, since it only asks the page.
TEST(TrayMenu, ShowBringsTheWindowForwardAndQuitOnlyAsksThePage) {
  struct Case {
    const char* id;
    bool has_window;
    CallLog expected;
  } cases[] = {
      {"show", true, {"show", "unminimize", "focus"}},
      {"show", false, {}},
      {"quit", true, {"emit app://prepare-exit null"}},
      {"quit", false, {"emit app://prepare-exit null"}},
      {"Quit", true, {}},
      {"", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    FakeShellApp app;
    app.has_window = c.has_window;
    handle_tray_menu_event(app, c.id);
    EXPECT_EQ(app.log, c.expected);
  }
}

// No state is kept between calls, so each quit emits the request again.
TEST(TrayMenu, QuitChosenTwiceAsksTwice) {
  FakeShellApp app;
  handle_tray_menu_event(app, kTrayQuitId);
  handle_tray_menu_event(app, kTrayQuitId);
  EXPECT_EQ(app.log, (CallLog{"emit app://prepare-exit null", "emit app://prepare-exit null"}));
}

// Termination sends the same event as quit but with {"terminating": true} as payload.
TEST(HandleTermination, AsksThePageToQuitWithoutWaitingForTheUser) {
  FakeShellApp app;
  handle_termination(app);
  EXPECT_EQ(app.log, (CallLog{"emit app://prepare-exit {\"terminating\":true}"}));
}

// Whatever set of steps fails, the log holds all three, because show_main_window discards each
// result.
TEST(ShowMainWindow, EveryStepRunsWhateverTheOneBeforeReported) {
  const std::set<std::string> failures[] = {
      {}, {"show"}, {"unminimize"}, {"show", "unminimize", "focus"}};
  for (const auto& failing : failures) {
    SCOPED_TRACE(failing.size());
    FakeShellApp app;
    app.main_window.failing = failing;
    show_main_window(app);
    EXPECT_EQ(app.log, (CallLog{"show", "unminimize", "focus"}));
  }
}

// Only a Click with the left button in the Up state shows the window; a left-button double click
// does not.
TEST(TrayIcon, OnlyALeftButtonReleaseShowsTheWindow) {
  using Kind = TrayIconEvent::Kind;
  struct Case {
    const char* name;
    TrayIconEvent event;
    bool shows;
  } cases[] = {
      {"left up", {Kind::Click, MouseButton::Left, ButtonState::Up}, true},
      {"left down", {Kind::Click, MouseButton::Left, ButtonState::Down}, false},
      {"right up", {Kind::Click, MouseButton::Right, ButtonState::Up}, false},
      {"middle up", {Kind::Click, MouseButton::Middle, ButtonState::Up}, false},
      {"double click", {Kind::DoubleClick, MouseButton::Left, ButtonState::Up}, false},
      {"enter", {Kind::Enter, MouseButton::Left, ButtonState::Up}, false},
      {"move", {Kind::Move, MouseButton::Left, ButtonState::Up}, false},
      {"leave", {Kind::Leave, MouseButton::Left, ButtonState::Up}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeShellApp app;
    handle_tray_icon_event(app, c.event);
    EXPECT_EQ(app.log, (c.shows ? CallLog{"show", "unminimize", "focus"} : CallLog{}));
  }
}

// The order is cancel, then the event, then hide; a failing hide leaves the log the same since its
// result is ignored.
TEST(WindowEvent, ACloseRequestIsCancelledAnnouncedThenHidden) {
  for (bool hide_fails : {false, true}) {
    SCOPED_TRACE(hide_fails);
    FakeShellApp app;
    if (hide_fails) app.main_window.failing = {"hide"};
    WindowEvent event{WindowEventKind::CloseRequested, [&] { app.log.push_back("cancel"); }};
    handle_window_event(app, app.main_window, event);
    EXPECT_EQ(app.log, (CallLog{"cancel", "emit app://window-hide null", "hide"}));
  }
}

// prevent_close is supplied but never called for kinds other than CloseRequested.
TEST(WindowEvent, OtherEventsChangeNothing) {
  for (WindowEventKind kind :
       {WindowEventKind::Destroyed, WindowEventKind::Focused, WindowEventKind::Resized,
        WindowEventKind::Moved, WindowEventKind::Other}) {
    FakeShellApp app;
    WindowEvent event{kind, [&] { app.log.push_back("cancel"); }};
    handle_window_event(app, app.main_window, event);
    EXPECT_TRUE(app.log.empty());
  }
}

}  // namespace
}  // namespace inkforge
