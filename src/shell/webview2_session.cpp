/*
 * Runs one shell session on the calling thread. The window and call runner come first, then the
 * web view is built in two asynchronous steps, environment then controller, each continued from a
 * completion handler while the message loop runs. The controller's handler applies settings, adds
 * the event handlers and, outside development, adds the context-menu script before navigating to
 * the start page. Every failure goes through stop_with, which keeps only the first error and posts
 * a quit; the loop also ends when the window is destroyed. Teardown stops the worker and the
 * dispatcher before releasing the COM objects, the call runner and the window.
 */
#include "shell/webview2_session.hpp"

#include <utility>

#include "shell/folder_dialog.hpp"
#include "shell/webview2_callback.hpp"
#include "win/error.hpp"
#include "win/text.hpp"

namespace kestrune {

using namespace webview2;

namespace {

// Outside inputs and editable text, the browser's context menu offers only what would break
// a running wizard (reload, back, print, inspect).
constexpr wchar_t kContextMenuScript[] =
    L"document.addEventListener('contextmenu', (e) => {"
    L" const t = e.target instanceof Element ? e.target : null;"
    L" if (!t || !t.closest('input, textarea, [contenteditable]:not([contenteditable=\"false\"])'))"
    L" e.preventDefault(); }, true);";

}  // namespace

// Each window operation reports success unconditionally, since the window's own calls return
// nothing to check.
Status WindowOps::minimize() {
  window_->minimize();
  return {};
}

Status WindowOps::close() {
  window_->close();
  return {};
}

Status WindowOps::start_dragging() {
  window_->start_dragging();
  return {};
}

Status WindowOps::set_focus() {
  window_->focus();
  return {};
}

// The dialog is given the main window's handle as its owner.
Result<std::optional<std::string>> WindowOps::open_dialog(bool directory) {
  return show_open_dialog(window_->handle(), directory);
}

// The handlers copy this view, so the config's strings must outlive the session.
WebView2Session::WebView2Session(const ShellConfig& config, CommandBodies& commands)
    : config_(config),
      commands_(commands),
      page_origin_(config.development ? config.dev_server : config.local_origin) {}

Status WebView2Session::run(CreateEnvironmentFn create_environment, const std::wstring& user_data) {
  // The dispatcher comes first: the call runner is built on it and teardown shuts it down.
  auto dispatcher = UiDispatcher::create();
  if (!dispatcher) return fail(std::move(dispatcher).error());
  dispatcher_ = std::move(*dispatcher);

  WindowEvents events;
  // The window sends size, move and focus events before the controller exists, for instance while
  // create shows it, so each event checks controller_ first.
  events.resized = [this](RECT client) {
    if (controller_) controller_->vtbl->put_Bounds(controller_.get(), client);
  };
  events.moved = [this] {
    if (controller_) controller_->vtbl->NotifyParentWindowPositionChanged(controller_.get());
  };
  events.focused = [this] {
    if (controller_) controller_->vtbl->MoveFocus(controller_.get(), kMoveFocusProgrammatic);
  };
  // Marks the session closed, so creation failures that follow are not reported, and ends the loop
  // with quit code 0.
  events.destroyed = [this] {
    closed_ = true;
    ::PostQuitMessage(0);
  };
  auto window = MainWindow::create(config_, std::move(events));
  if (!window) return fail(std::move(window).error());
  window_ = std::move(*window);
  // The call runner is given window_ops_, which reaches window_ through a reference, so window_
  // must be set before any call can run.
  calls_ = std::make_unique<CallRunner>(commands_, window_ops_, messages_, *dispatcher_);

  {
    // The environment is reported later, to on_environment, while the message loop below runs on
    // this thread.
    EnvironmentCompleted completed(
        [this](HRESULT result, Environment* environment) { return on_environment(result, environment); });
    // A failure here sets error_ through stop_with, so the loop below never starts.
    const HRESULT hr = create_environment(true, 0, user_data.c_str(), nullptr, completed.get());
    if (FAILED(hr)) stop_with(win::hresult_text(kCreateEnvironmentExport, hr));
  }

  MSG message;
  // Ends on WM_QUIT, when GetMessageW returns 0, on its -1 error result, or as soon as a handler
  // has set error_.
  while (!error_ && ::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }

  // The order matters: a command on the worker may still post its answer, which must find
  // the dispatcher closed rather than a call runner that is gone.
  calls_->stop_worker();
  dispatcher_->shut_down();
  // The controller is closed only if it was ever made; then references drop in reverse order of
  // creation.
  if (controller_) controller_->vtbl->Close(controller_.get());
  webview_.reset();
  controller_.reset();
  environment_.reset();
  // The call runner goes before the window, since its window operations reach the window through
  // window_ops_.
  calls_.reset();
  window_.reset();
  // A recorded error wins over the normal close.
  if (error_) return fail(std::move(*error_));
  return {};
}

void WebView2Session::stop_with(std::string error) {
  // Once the user has closed the window, creation aborts on purpose; that is no failure.
  if (closed_ || error_) return;
  // Only the first error is kept; quit code 1 ends GetMessageW, and error_ itself also stops the
  // loop condition.
  error_ = std::move(error);
  ::PostQuitMessage(1);
}

// Always returns S_OK to the runtime; failures are reported through stop_with instead.
HRESULT WebView2Session::on_environment(HRESULT result, Environment* environment) {
  if (FAILED(result) || environment == nullptr) {
    // A success with a null environment becomes E_POINTER, so the message always carries a failing
    // code.
    stop_with(win::hresult_text("create the WebView2 environment", FAILED(result) ? result : E_POINTER));
    return S_OK;
  }
  // The window was closed while the environment was being made; nothing more is built.
  if (closed_) return S_OK;
  // The handler hands over an object, not a promise of its interface: ask for it, as for any
  // COM object, rather than call through a table that may be another one.
  HRESULT asked = environment->QueryInterface(kIidEnvironment, environment_.put_void());
  // A QueryInterface that succeeds without a pointer counts as no interface.
  if (SUCCEEDED(asked) && !environment_) asked = E_NOINTERFACE;
  if (FAILED(asked)) {
    environment_.reset();
    stop_with(win::hresult_text("ICoreWebView2Environment", asked));
    return S_OK;
  }
  ControllerCompleted completed(
      [this](HRESULT created, Controller* controller) { return on_controller(created, controller); });
  // The controller is made as a child of the main window; its completion goes to on_controller.
  const HRESULT hr =
      environment_->vtbl->CreateCoreWebView2Controller(environment_.get(), window_->handle(), completed.get());
  if (FAILED(hr)) stop_with(win::hresult_text("ICoreWebView2Environment::CreateCoreWebView2Controller", hr));
  return S_OK;
}

HRESULT WebView2Session::on_controller(HRESULT result, Controller* controller) {
  // Same rule as on_environment: a success with no controller is reported as E_POINTER.
  if (FAILED(result) || controller == nullptr) {
    stop_with(win::hresult_text("create the WebView2 controller", FAILED(result) ? result : E_POINTER));
    return S_OK;
  }
  if (closed_) return S_OK;
  // The handler's pointer is borrowed; AddRef then attach gives controller_ a reference of its
  // own.
  controller->AddRef();
  controller_ = win::ComPtr<Controller>::attach(controller);
  // Fills webview_, which MessageHandler reads through its reference to this member.
  HRESULT hr = controller_->vtbl->get_CoreWebView2(controller_.get(), webview_.put());
  if (FAILED(hr) || !webview_) {
    stop_with(win::hresult_text("ICoreWebView2Controller::get_CoreWebView2", FAILED(hr) ? hr : E_POINTER));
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
  // Bounds, visibility and focus are set before the first navigation.
  show();
  // In development no context-menu script is added, so the browser's menu stays, and navigation
  // starts at once.
  if (config_.development) {
    navigate();
    return S_OK;
  }
  // Outside development, navigation waits until the script is registered, so the start page
  // already runs it.
  ScriptAdded script_added([this](HRESULT added, LPCWSTR) {
    if (FAILED(added)) {
      stop_with(win::hresult_text("ICoreWebView2::AddScriptToExecuteOnDocumentCreated", added));
    } else {
      navigate();
    }
    return S_OK;
  });
  hr = webview_->vtbl->AddScriptToExecuteOnDocumentCreated(webview_.get(), kContextMenuScript, script_added.get());
  if (FAILED(hr)) stop_with(win::hresult_text("ICoreWebView2::AddScriptToExecuteOnDocumentCreated", hr));
  return S_OK;
}

// Applies each setting in order, stopping at the first failure with the setter's name in the
// message.
Status WebView2Session::configure_settings() {
  win::ComPtr<Settings> settings;
  HRESULT hr = webview_->vtbl->get_Settings(webview_.get(), settings.put());
  if (FAILED(hr) || !settings)
    return fail(win::hresult_text("ICoreWebView2::get_Settings", FAILED(hr) ? hr : E_POINTER));
  // Dev tools, and below the browser accelerator keys, follow the development flag.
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
    if (FAILED(hr)) return fail(win::hresult_text(std::string("ICoreWebView2Settings::") + value.name, hr));
  }
  // Newer settings, on runtimes that have them. Reload, print, find and zoom keys off; the
  // editing keys of inputs stay.
  win::ComPtr<Settings3> settings3;
  // Settings3 and Settings5 are optional: results are ignored and runtimes without them are
  // skipped.
  if (SUCCEEDED(settings->QueryInterface(kIidSettings3, settings3.put_void())) && settings3) {
    settings3->vtbl->put_AreBrowserAcceleratorKeysEnabled(settings3.get(), development);
  }
  win::ComPtr<Settings5> settings5;
  if (SUCCEEDED(settings->QueryInterface(kIidSettings5, settings5.put_void())) && settings5) {
    settings5->vtbl->put_IsPinchZoomEnabled(settings5.get(), FALSE);
  }
  return {};
}

// Any registration failure returns at once; each success's token is kept in registrations_.
Status WebView2Session::add_handlers() {
  NavigationStarting navigation(
      [this](WebView*, NavigationStartingEventArgs* args) { return navigation_.on_starting(args); });
  HRESULT hr = webview_->vtbl->add_NavigationStarting(webview_.get(), navigation.get(), &registrations_.navigation);
  if (FAILED(hr)) return fail(win::hresult_text("ICoreWebView2::add_NavigationStarting", hr));
  // The same handler object serves top-level and frame navigations, so frames are held to the same
  // origin.
  hr = webview_->vtbl->add_FrameNavigationStarting(webview_.get(), navigation.get(), &registrations_.frame_navigation);
  if (FAILED(hr)) return fail(win::hresult_text("ICoreWebView2::add_FrameNavigationStarting", hr));

  NavigationCompleted completed(
      [this](WebView*, NavigationCompletedEventArgs* args) { return on_navigation_completed(args); });
  hr = webview_->vtbl->add_NavigationCompleted(webview_.get(), completed.get(), &registrations_.navigation_completed);
  if (FAILED(hr)) return fail(win::hresult_text("ICoreWebView2::add_NavigationCompleted", hr));

  NewWindowRequested new_window(
      [](WebView*, NewWindowRequestedEventArgs* args) { return NavigationHandler::on_new_window(args); });
  hr = webview_->vtbl->add_NewWindowRequested(webview_.get(), new_window.get(), &registrations_.new_window);
  if (FAILED(hr)) return fail(win::hresult_text("ICoreWebView2::add_NewWindowRequested", hr));

  WebMessageReceived message(
      [this](WebView*, WebMessageReceivedEventArgs* args) { return messages_.on_received(args); });
  hr = webview_->vtbl->add_WebMessageReceived(webview_.get(), message.get(), &registrations_.message);
  if (FAILED(hr)) return fail(win::hresult_text("ICoreWebView2::add_WebMessageReceived", hr));

  // In development the pages come from the dev server, so no resource filter or handler is added.
  if (!config_.development) {
    const std::wstring filter = std::wstring(config_.local_origin) + L"/*";
    hr = webview_->vtbl->AddWebResourceRequestedFilter(webview_.get(), filter.c_str(), kResourceContextAll);
    if (FAILED(hr)) return fail(win::hresult_text("ICoreWebView2::AddWebResourceRequestedFilter", hr));
    WebResourceRequested resource(
        [this](WebView*, WebResourceRequestedEventArgs* args) { return resources_.on_requested(args); });
    hr = webview_->vtbl->add_WebResourceRequested(webview_.get(), resource.get(), &registrations_.resource);
    if (FAILED(hr)) return fail(win::hresult_text("ICoreWebView2::add_WebResourceRequested", hr));
  }
  return {};
}

void WebView2Session::show() {
  // The web view fills the client area now; later sizes come from the resized event.
  controller_->vtbl->put_Bounds(controller_.get(), window_->client_rect());
  controller_->vtbl->put_IsVisible(controller_.get(), TRUE);
  controller_->vtbl->MoveFocus(controller_.get(), kMoveFocusProgrammatic);
}

void WebView2Session::navigate() {
  start_page_ = std::wstring(page_origin_) + std::wstring(config_.start_page);
  const HRESULT hr = webview_->vtbl->Navigate(webview_.get(), start_page_.c_str());
  if (FAILED(hr)) stop_with(win::hresult_text("ICoreWebView2::Navigate", hr));
}

HRESULT WebView2Session::on_navigation_completed(NavigationCompletedEventArgs* args) {
  // The first navigation to complete is the start page's: nothing else navigates before the
  // page is there. A failure after it (a navigation the handlers refused) is the page's own.
  if (start_page_.empty()) return S_OK;
  // Cleared before the check, so only this one completion is judged.
  const std::wstring start = std::exchange(start_page_, std::wstring());
  BOOL success = FALSE;
  HRESULT hr = args->vtbl->get_IsSuccess(args, &success);
  if (FAILED(hr)) {
    stop_with(win::hresult_text("ICoreWebView2NavigationCompletedEventArgs::get_IsSuccess", hr));
  } else if (!success) {
    // Without its page the frameless window could not even be closed: a failure of the shell.
    int status = 0;
    // The web error status goes into the message when it can be read; otherwise the message says
    // only failed.
    hr = args->vtbl->get_WebErrorStatus(args, &status);
    stop_with("load the start page " + win::to_utf8(start) + ": " +
              (SUCCEEDED(hr) ? "web error status " + std::to_string(status) : "failed"));
  }
  return S_OK;
}

}  // namespace kestrune
