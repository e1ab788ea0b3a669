#pragma once
// The web view's event handlers, one class per kind of traffic, all called on the UI thread:
// the navigations the web view may start, the page's messages, and the requests for the
// wizard's files.

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>

#include "shell/call_runner.hpp"
#include "shell/webview2_abi.hpp"
#include "win/raii.hpp"

namespace kestrune {

// Whether a URI belongs to `origin` ("http://host"): the origin itself or a path under it.
bool is_under_origin(std::wstring_view uri, std::wstring_view origin) noexcept;

// The asset key of a URI under `origin`: its path, without query or fragment.
std::string asset_path_of(std::wstring_view uri, std::wstring_view origin);

// Keeps the web view, and every frame in it, on the page's own origin; opens no windows.
class NavigationHandler {
 public:
  explicit NavigationHandler(std::wstring_view page_origin) : page_origin_(page_origin) {}
  HRESULT on_starting(webview2::NavigationStartingEventArgs* args) const;
  static HRESULT on_new_window(webview2::NewWindowRequestedEventArgs* args);

 private:
  std::wstring_view page_origin_;
};

// The page's messages both ways: those the wizard's own document posts go to the call runner;
// the host's replies and events go to the page as JSON.
class MessageHandler final : public Outbox {
 public:
  // Both are the session's: `webview` is empty until created and again once closed; `calls`
  // is made before the handlers are added.
  MessageHandler(std::wstring_view page_origin, const win::ComPtr<webview2::WebView>& webview,
                 const std::unique_ptr<CallRunner>& calls)
      : page_origin_(page_origin), webview_(webview), calls_(calls) {}

  HRESULT on_received(webview2::WebMessageReceivedEventArgs* args);
  void post(std::string message) noexcept override;

 private:
  std::wstring_view page_origin_;
  const win::ComPtr<webview2::WebView>& webview_;
  const std::unique_ptr<CallRunner>& calls_;
};

// Serves the requests under the local origin from the asset table; a file the table does not
// hold is a real 404. Every request that comes here is answered by the program and none goes
// on to the network: a .localhost name is this machine, where anything may listen.
class ResourceHandler {
 public:
  // `environment` is the session's, which exists before any request can arrive.
  ResourceHandler(std::wstring_view local_origin, const win::ComPtr<webview2::Environment>& environment)
      : local_origin_(local_origin), environment_(environment) {}
  HRESULT on_requested(webview2::WebResourceRequestedEventArgs* args) const noexcept;

 private:
  win::ComPtr<webview2::WebResourceResponse> asset_response(webview2::WebResourceRequestedEventArgs* args) const;
  win::ComPtr<webview2::WebResourceResponse> error_response() const noexcept;

  std::wstring_view local_origin_;
  const win::ComPtr<webview2::Environment>& environment_;
};

}  // namespace kestrune
