#include "shell/webview2_host.hpp"

#include <shlwapi.h>

#include <memory>
#include <optional>
#include <string>

#include "shell/assets.hpp"
#include "shell/bridge_host.hpp"
#include "shell/com_error.hpp"
#include "shell/dispatcher.hpp"
#include "shell/folder_dialog.hpp"
#include "shell/webview2_callback.hpp"
#include "shell/window.hpp"
#include "win/raii.hpp"
#include "win/text.hpp"

namespace kestrune {

bool is_under_origin(std::wstring_view uri, std::wstring_view origin) noexcept {
  if (origin.empty() || !uri.starts_with(origin)) return false;
  return uri.size() == origin.size() || uri[origin.size()] == L'/';
}

std::string asset_path_of(std::wstring_view uri, std::wstring_view origin) {
  std::wstring_view path = uri.substr(origin.size());
  path = path.substr(0, path.find_first_of(L"?#"));
  return path.empty() ? std::string("/") : win::to_utf8(path);
}

namespace {

using namespace webview2;

// Outside inputs and editable text, the browser's context menu offers only what would break
// a running wizard (reload, back, print, inspect).
constexpr wchar_t kContextMenuScript[] =
    L"document.addEventListener('contextmenu', (e) => {"
    L" const t = e.target instanceof Element ? e.target : null;"
    L" if (!t || !t.closest('input, textarea, [contenteditable]:not([contenteditable=\"false\"])'))"
    L" e.preventDefault(); }, true);";

std::wstring take(LPWSTR text) {
  win::UniqueCoTaskString owned(text);
  return owned ? std::wstring(owned.get()) : std::wstring();
}

class WebView2Shell final : public ShellOps, public Outbox {
 public:
  WebView2Shell(const ShellConfig& config, CommandBodies& commands)
      : config_(config),
        commands_(commands),
        page_origin_(config.development ? config.dev_server : config.local_origin) {}

  Status run(CreateEnvironmentFn create_environment, const std::wstring& user_data);

 private:
  // ShellOps, on the UI thread.
  Status minimize() override {
    window_->minimize();
    return {};
  }
  Status close() override {
    window_->close();
    return {};
  }
  Status start_dragging() override {
    window_->start_dragging();
    return {};
  }
  Status set_focus() override {
    window_->focus();
    return {};
  }
  Result<std::optional<std::string>> open_dialog(bool directory) override {
    return show_open_dialog(window_->handle(), directory);
  }

  // Outbox, on the UI thread.
  void post(std::string message) noexcept override {
    if (!webview_) return;  // not created yet, or already closed: the page cannot hear it
    try {
      webview_->vtbl->PostWebMessageAsJson(webview_.get(), win::to_wide(message).c_str());
    } catch (...) {
    }
  }

  void stop_with(std::string error);
  HRESULT on_environment(HRESULT result, Environment* environment);
  HRESULT on_controller(HRESULT result, Controller* controller);
  Status configure_settings();
  Status add_handlers();
  void show();
  void navigate();
  HRESULT on_resource(WebResourceRequestedEventArgs* args);
  HRESULT on_message(WebMessageReceivedEventArgs* args);
  HRESULT on_navigation(NavigationStartingEventArgs* args);

  const ShellConfig& config_;
  CommandBodies& commands_;
  const std::wstring_view page_origin_;

  std::unique_ptr<UiDispatcher> dispatcher_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<BridgeHost> bridge_;
  win::ComPtr<Environment> environment_;
  win::ComPtr<Controller> controller_;
  win::ComPtr<WebView> webview_;
  std::optional<std::string> error_;
  bool closed_ = false;
};

Status WebView2Shell::run(CreateEnvironmentFn create_environment, const std::wstring& user_data) {
  auto dispatcher = UiDispatcher::create();
  if (!dispatcher) return fail(std::move(dispatcher).error());
  dispatcher_ = std::move(*dispatcher);

  WindowEvents events;
  events.resized = [this](RECT client) {
    if (controller_) controller_->vtbl->put_Bounds(controller_.get(), client);
  };
  events.moved = [this] {
    if (controller_) controller_->vtbl->NotifyParentWindowPositionChanged(controller_.get());
  };
  events.focused = [this] {
    if (controller_) controller_->vtbl->MoveFocus(controller_.get(), kMoveFocusProgrammatic);
  };
  events.destroyed = [this] {
    closed_ = true;
    ::PostQuitMessage(0);
  };
  auto window = MainWindow::create(config_, std::move(events));
  if (!window) return fail(std::move(window).error());
  window_ = std::move(*window);
  bridge_ = std::make_unique<BridgeHost>(commands_, *this, *this, *dispatcher_);

  {
    EnvironmentCompleted completed([this](HRESULT result, Environment* environment) {
      return on_environment(result, environment);
    });
    const HRESULT hr = create_environment(true, 0, user_data.c_str(), nullptr, completed.get());
    if (FAILED(hr)) stop_with(hresult_text(kCreateEnvironmentExport, hr));
  }

  MSG message;
  while (!error_ && ::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }

  // The order matters: the installation may still post its answer, which must find the
  // dispatcher closed rather than a bridge that is gone.
  bridge_->stop_worker();
  dispatcher_->shut_down();
  if (controller_) controller_->vtbl->Close(controller_.get());
  webview_.reset();
  controller_.reset();
  environment_.reset();
  bridge_.reset();
  window_.reset();
  if (error_) return fail(std::move(*error_));
  return {};
}

void WebView2Shell::stop_with(std::string error) {
  // Once the user has closed the window, creation aborts on purpose; that is no failure.
  if (closed_ || error_) return;
  error_ = std::move(error);
  ::PostQuitMessage(1);
}

HRESULT WebView2Shell::on_environment(HRESULT result, Environment* environment) {
  if (FAILED(result) || environment == nullptr) {
    stop_with(hresult_text("create the WebView2 environment", FAILED(result) ? result : E_POINTER));
    return S_OK;
  }
  if (closed_) return S_OK;
  // The handler hands over an object, not a promise of its interface: ask for it, as for any
  // COM object, rather than call through a table that may be another one.
  HRESULT asked = environment->QueryInterface(kIidEnvironment, environment_.put_void());
  if (SUCCEEDED(asked) && !environment_) asked = E_NOINTERFACE;
  if (FAILED(asked)) {
    environment_.reset();
    stop_with(hresult_text("ICoreWebView2Environment", asked));
    return S_OK;
  }
  ControllerCompleted completed([this](HRESULT created, Controller* controller) {
    return on_controller(created, controller);
  });
  const HRESULT hr =
      environment_->vtbl->CreateCoreWebView2Controller(environment_.get(), window_->handle(), completed.get());
  if (FAILED(hr)) stop_with(hresult_text("ICoreWebView2Environment::CreateCoreWebView2Controller", hr));
  return S_OK;
}

HRESULT WebView2Shell::on_controller(HRESULT result, Controller* controller) {
  if (FAILED(result) || controller == nullptr) {
    stop_with(hresult_text("create the WebView2 controller", FAILED(result) ? result : E_POINTER));
    return S_OK;
  }
  if (closed_) return S_OK;
  controller->AddRef();
  controller_ = win::ComPtr<Controller>::attach(controller);
  HRESULT hr = controller_->vtbl->get_CoreWebView2(controller_.get(), webview_.put());
  if (FAILED(hr) || !webview_) {
    stop_with(hresult_text("ICoreWebView2Controller::get_CoreWebView2", FAILED(hr) ? hr : E_POINTER));
    return S_OK;
  }
  // Everything is in place before the first navigation: settings, the filters and the
  // handlers that refuse foreign navigations and serve the assets.
  if (auto configured = configure_settings(); !configured) {
    stop_with(std::move(configured).error());
    return S_OK;
  }
  if (auto added = add_handlers(); !added) {
    stop_with(std::move(added).error());
    return S_OK;
  }
  show();
  if (config_.development) {
    navigate();
    return S_OK;
  }
  ScriptAdded script_added([this](HRESULT added, LPCWSTR) {
    if (FAILED(added)) {
      stop_with(hresult_text("ICoreWebView2::AddScriptToExecuteOnDocumentCreated", added));
    } else {
      navigate();
    }
    return S_OK;
  });
  hr = webview_->vtbl->AddScriptToExecuteOnDocumentCreated(webview_.get(), kContextMenuScript, script_added.get());
  if (FAILED(hr)) stop_with(hresult_text("ICoreWebView2::AddScriptToExecuteOnDocumentCreated", hr));
  return S_OK;
}

Status WebView2Shell::configure_settings() {
  win::ComPtr<Settings> settings;
  HRESULT hr = webview_->vtbl->get_Settings(webview_.get(), settings.put());
  if (FAILED(hr) || !settings) return fail(hresult_text("ICoreWebView2::get_Settings", hr));
  const BOOL development = config_.development ? TRUE : FALSE;
  const struct {
    HRESULT(STDMETHODCALLTYPE* put)(Settings*, BOOL);
    BOOL value;
    const char* name;
  } values[] = {
      {settings->vtbl->put_IsZoomControlEnabled, FALSE, "put_IsZoomControlEnabled"},
      {settings->vtbl->put_IsStatusBarEnabled, FALSE, "put_IsStatusBarEnabled"},
      {settings->vtbl->put_AreHostObjectsAllowed, FALSE, "put_AreHostObjectsAllowed"},
      {settings->vtbl->put_AreDevToolsEnabled, development, "put_AreDevToolsEnabled"},
  };
  for (const auto& value : values) {
    hr = value.put(settings.get(), value.value);
    if (FAILED(hr)) return fail(hresult_text(std::string("ICoreWebView2Settings::") + value.name, hr));
  }
  // Newer settings, on runtimes that have them. Reload, print, find and zoom keys off; the
  // editing keys of inputs stay.
  win::ComPtr<Settings3> settings3;
  if (SUCCEEDED(settings->QueryInterface(kIidSettings3, settings3.put_void())) && settings3) {
    settings3->vtbl->put_AreBrowserAcceleratorKeysEnabled(settings3.get(), development);
  }
  win::ComPtr<Settings5> settings5;
  if (SUCCEEDED(settings->QueryInterface(kIidSettings5, settings5.put_void())) && settings5) {
    settings5->vtbl->put_IsPinchZoomEnabled(settings5.get(), FALSE);
  }
  return {};
}

Status WebView2Shell::add_handlers() {
  EventRegistrationToken token{};
  NavigationStarting navigation([this](WebView*, NavigationStartingEventArgs* args) { return on_navigation(args); });
  HRESULT hr = webview_->vtbl->add_NavigationStarting(webview_.get(), navigation.get(), &token);
  if (FAILED(hr)) return fail(hresult_text("ICoreWebView2::add_NavigationStarting", hr));
  hr = webview_->vtbl->add_FrameNavigationStarting(webview_.get(), navigation.get(), &token);
  if (FAILED(hr)) return fail(hresult_text("ICoreWebView2::add_FrameNavigationStarting", hr));

  NewWindowRequested new_window([](WebView*, NewWindowRequestedEventArgs* args) {
    // Handled without a window: nothing opens.
    return args->vtbl->put_Handled(args, TRUE);
  });
  hr = webview_->vtbl->add_NewWindowRequested(webview_.get(), new_window.get(), &token);
  if (FAILED(hr)) return fail(hresult_text("ICoreWebView2::add_NewWindowRequested", hr));

  WebMessageReceived message([this](WebView*, WebMessageReceivedEventArgs* args) { return on_message(args); });
  hr = webview_->vtbl->add_WebMessageReceived(webview_.get(), message.get(), &token);
  if (FAILED(hr)) return fail(hresult_text("ICoreWebView2::add_WebMessageReceived", hr));

  if (!config_.development) {
    const std::wstring filter = std::wstring(config_.local_origin) + L"/*";
    hr = webview_->vtbl->AddWebResourceRequestedFilter(webview_.get(), filter.c_str(), kResourceContextAll);
    if (FAILED(hr)) return fail(hresult_text("ICoreWebView2::AddWebResourceRequestedFilter", hr));
    WebResourceRequested resource([this](WebView*, WebResourceRequestedEventArgs* args) { return on_resource(args); });
    hr = webview_->vtbl->add_WebResourceRequested(webview_.get(), resource.get(), &token);
    if (FAILED(hr)) return fail(hresult_text("ICoreWebView2::add_WebResourceRequested", hr));
  }
  return {};
}

void WebView2Shell::show() {
  controller_->vtbl->put_Bounds(controller_.get(), window_->client_rect());
  controller_->vtbl->put_IsVisible(controller_.get(), TRUE);
  controller_->vtbl->MoveFocus(controller_.get(), kMoveFocusProgrammatic);
}

void WebView2Shell::navigate() {
  const std::wstring start = std::wstring(page_origin_) + std::wstring(config_.start_page);
  const HRESULT hr = webview_->vtbl->Navigate(webview_.get(), start.c_str());
  if (FAILED(hr)) stop_with(hresult_text("ICoreWebView2::Navigate", hr));
}

HRESULT WebView2Shell::on_navigation(NavigationStartingEventArgs* args) {
  LPWSTR raw = nullptr;
  const HRESULT hr = args->vtbl->get_Uri(args, &raw);
  const std::wstring uri = take(raw);
  if (FAILED(hr) || !is_under_origin(uri, page_origin_)) args->vtbl->put_Cancel(args, TRUE);
  return S_OK;
}

HRESULT WebView2Shell::on_message(WebMessageReceivedEventArgs* args) {
  // Only the wizard's own document may drive the native side.
  LPWSTR raw = nullptr;
  if (FAILED(args->vtbl->get_Source(args, &raw))) return S_OK;
  if (!is_under_origin(take(raw), page_origin_)) return S_OK;
  raw = nullptr;
  if (FAILED(args->vtbl->get_WebMessageAsJson(args, &raw))) return S_OK;
  // Handled from the message loop, never inside this callback: a dialog or a window move
  // must not run while the runtime waits for the handler to return.
  bridge_->receive(win::to_utf8(take(raw)));
  return S_OK;
}

HRESULT WebView2Shell::on_resource(WebResourceRequestedEventArgs* args) {
  win::ComPtr<WebResourceRequest> request;
  HRESULT hr = args->vtbl->get_Request(args, request.put());
  if (FAILED(hr) || !request) return hr;
  LPWSTR raw = nullptr;
  hr = request->vtbl->get_Uri(request.get(), &raw);
  const std::wstring uri = take(raw);
  if (FAILED(hr) || !is_under_origin(uri, config_.local_origin)) return S_OK;

  win::ComPtr<WebResourceResponse> response;
  auto asset = load_asset(asset_path_of(uri, config_.local_origin));
  if (asset) {
    win::ComPtr<IStream> body;
    *body.put() = ::SHCreateMemStream(reinterpret_cast<const BYTE*>(asset->body.data()),
                                      static_cast<UINT>(asset->body.size()));
    if (!body) return E_OUTOFMEMORY;
    const std::wstring headers = L"Content-Type: " + win::to_wide(asset->content_type);
    hr = environment_->vtbl->CreateWebResourceResponse(environment_.get(), body.get(), 200, L"OK", headers.c_str(),
                                                       response.put());
  } else {
    hr = environment_->vtbl->CreateWebResourceResponse(environment_.get(), nullptr, 404, L"Not Found",
                                                       L"Content-Type: text/plain; charset=utf-8", response.put());
  }
  if (FAILED(hr)) return hr;
  return args->vtbl->put_Response(args, response.get());
}

}  // namespace

Status run_webview2_shell(const ShellConfig& config, CommandBodies& commands, const RuntimeSearch& runtime) {
  win::ComApartment apartment;
  if (FAILED(apartment.result())) return fail(hresult_text("CoInitializeEx", apartment.result()));
  auto library = find_webview2_runtime(runtime);
  if (!library) return fail(std::move(library).error());
  auto entry = load_webview2_runtime(*library);
  if (!entry) return fail(std::move(entry).error());
  auto user_data = webview2_user_data_folder(config.identifier);
  if (!user_data) return fail(std::move(user_data).error());
  WebView2Shell shell(config, commands);
  return shell.run(entry->create_environment, *user_data);
}

}  // namespace kestrune
