#include "shell/webview2_handlers.hpp"

#include <shlwapi.h>

#include "shell/assets.hpp"
#include "win/text.hpp"

namespace kestrune {

using namespace webview2;

namespace {

std::wstring take(LPWSTR text) {
  win::UniqueCoTaskString owned(text);
  return owned ? std::wstring(owned.get()) : std::wstring();
}

}  // namespace

bool is_under_origin(std::wstring_view uri, std::wstring_view origin) noexcept {
  if (origin.empty() || !uri.starts_with(origin)) return false;
  return uri.size() == origin.size() || uri[origin.size()] == L'/';
}

std::string asset_path_of(std::wstring_view uri, std::wstring_view origin) {
  std::wstring_view path = uri.substr(origin.size());
  path = path.substr(0, path.find_first_of(L"?#"));
  return path.empty() ? std::string("/") : win::to_utf8(path);
}

HRESULT NavigationHandler::on_starting(NavigationStartingEventArgs* args) const {
  LPWSTR raw = nullptr;
  const HRESULT hr = args->vtbl->get_Uri(args, &raw);
  const std::wstring uri = take(raw);
  if (FAILED(hr) || !is_under_origin(uri, page_origin_)) args->vtbl->put_Cancel(args, TRUE);
  return S_OK;
}

HRESULT NavigationHandler::on_new_window(NewWindowRequestedEventArgs* args) {
  // Handled without a window: nothing opens.
  return args->vtbl->put_Handled(args, TRUE);
}

HRESULT MessageHandler::on_received(WebMessageReceivedEventArgs* args) {
  // Only the wizard's own document may drive the native side.
  LPWSTR raw = nullptr;
  if (FAILED(args->vtbl->get_Source(args, &raw))) return S_OK;
  if (!is_under_origin(take(raw), page_origin_)) return S_OK;
  raw = nullptr;
  if (FAILED(args->vtbl->get_WebMessageAsJson(args, &raw))) return S_OK;
  // Handled from the message loop, never inside this callback: a dialog or a window move
  // must not run while the runtime waits for the handler to return.
  calls_->receive(win::to_utf8(take(raw)));
  return S_OK;
}

void MessageHandler::post(std::string message) noexcept {
  if (!webview_) return;  // not created yet, or already closed: the page cannot hear it
  try {
    webview_->vtbl->PostWebMessageAsJson(webview_.get(), win::to_wide(message).c_str());
  } catch (...) {
  }
}

HRESULT ResourceHandler::on_requested(WebResourceRequestedEventArgs* args) const noexcept {
  win::ComPtr<WebResourceResponse> response;
  try {
    response = asset_response(args);
  } catch (...) {
    // Out of memory, or a table entry that does not decode: answered as a failure below.
  }
  if (!response) response = error_response();
  if (response && SUCCEEDED(args->vtbl->put_Response(args, response.get()))) return S_OK;
  // Nothing could be answered. A request without a response goes on to the network, so this
  // one is held instead: its deferral is taken and, on purpose, neither completed nor
  // released, and the request waits until the web view goes.
  Deferral* held = nullptr;
  const HRESULT hr = args->vtbl->GetDeferral(args, &held);
  return FAILED(hr) ? hr : S_OK;
}

win::ComPtr<WebResourceResponse> ResourceHandler::asset_response(WebResourceRequestedEventArgs* args) const {
  win::ComPtr<WebResourceResponse> response;
  win::ComPtr<WebResourceRequest> request;
  if (FAILED(args->vtbl->get_Request(args, request.put())) || !request) return response;
  LPWSTR raw = nullptr;
  const HRESULT got = request->vtbl->get_Uri(request.get(), &raw);
  const std::wstring uri = take(raw);
  // The filter sends only the local origin's requests here.
  if (FAILED(got) || !is_under_origin(uri, local_origin_)) return response;

  auto asset = load_asset(asset_path_of(uri, local_origin_));
  HRESULT hr;
  if (asset) {
    win::ComPtr<IStream> body;
    *body.put() =
        ::SHCreateMemStream(reinterpret_cast<const BYTE*>(asset->body.data()), static_cast<UINT>(asset->body.size()));
    if (!body) return response;
    const std::wstring headers = L"Content-Type: " + win::to_wide(asset->content_type);
    hr = environment_->vtbl->CreateWebResourceResponse(environment_.get(), body.get(), 200, L"OK", headers.c_str(),
                                                       response.put());
  } else {
    hr = environment_->vtbl->CreateWebResourceResponse(environment_.get(), nullptr, 404, L"Not Found",
                                                       L"Content-Type: text/plain; charset=utf-8", response.put());
  }
  if (FAILED(hr)) response.reset();
  return response;
}

win::ComPtr<WebResourceResponse> ResourceHandler::error_response() const noexcept {
  // As little as a response can be: no body, no headers.
  win::ComPtr<WebResourceResponse> response;
  const HRESULT hr = environment_->vtbl->CreateWebResourceResponse(environment_.get(), nullptr, 500,
                                                                   L"Internal Server Error", nullptr, response.put());
  if (FAILED(hr)) response.reset();
  return response;
}

}  // namespace kestrune
