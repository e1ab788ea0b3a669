#pragma once
// One run of the product's shell: the window, the web view created inside it, set up and
// given its handlers before the first navigation, and the message loop until the window
// closes. The traffic itself is the handlers' (webview2_handlers.hpp).

#include <memory>
#include <optional>
#include <string>

#include "core/commands.hpp"
#include "core/result.hpp"
#include "shell/call_runner.hpp"
#include "shell/config.hpp"
#include "shell/dispatcher.hpp"
#include "shell/webview2_abi.hpp"
#include "shell/webview2_handlers.hpp"
#include "shell/window.hpp"
#include "win/raii.hpp"

namespace kestrune {

// What the page may ask of the one window.
class WindowOps final : public ShellOps {
 public:
  explicit WindowOps(const std::unique_ptr<MainWindow>& window) : window_(window) {}
  Status minimize() override;
  Status close() override;
  Status start_dragging() override;
  Status set_focus() override;
  Result<std::optional<std::string>> open_dialog(bool directory) override;

 private:
  const std::unique_ptr<MainWindow>& window_;
};

class WebView2Session {
 public:
  WebView2Session(const ShellConfig& config, CommandBodies& commands);
  WebView2Session(const WebView2Session&) = delete;
  WebView2Session& operator=(const WebView2Session&) = delete;

  // Runs on the calling thread until the window is closed (success) or the web view cannot
  // be made.
  Status run(webview2::CreateEnvironmentFn create_environment, const std::wstring& user_data);

 private:
  void stop_with(std::string error);
  HRESULT on_environment(HRESULT result, webview2::Environment* environment);
  HRESULT on_controller(HRESULT result, webview2::Controller* controller);
  Status configure_settings();
  Status add_handlers();
  void show();
  void navigate();
  HRESULT on_navigation_completed(webview2::NavigationCompletedEventArgs* args);

  const ShellConfig& config_;
  CommandBodies& commands_;
  const std::wstring_view page_origin_;

  std::unique_ptr<UiDispatcher> dispatcher_;
  std::unique_ptr<MainWindow> window_;
  WindowOps window_ops_{window_};
  std::unique_ptr<CallRunner> calls_;
  win::ComPtr<webview2::Environment> environment_;
  win::ComPtr<webview2::Controller> controller_;
  win::ComPtr<webview2::WebView> webview_;
  // One token for each handler added, which its removal would take.
  struct Registrations {
    EventRegistrationToken navigation{}, frame_navigation{}, navigation_completed{}, new_window{}, message{},
        resource{};
  } registrations_;
  NavigationHandler navigation_{page_origin_};
  MessageHandler messages_{page_origin_, webview_, calls_};
  ResourceHandler resources_{config_.local_origin, environment_};
  std::wstring start_page_;  // once navigated to, until its navigation has completed
  std::optional<std::string> error_;
  bool closed_ = false;
};

}  // namespace kestrune
