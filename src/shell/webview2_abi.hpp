/*
 * Declares by hand the binary layout of the parts of the WebView2 COM interfaces that the host
 * calls, plus the name of the runtime's entry-point export and the IIDs it needs. Each interface
 * has two parts. A table struct lists function pointers in slot order, and its slots are checked
 * one by one at compile time. A thin struct, declared next, holds only a pointer to that table and
 * adds the member functions ComPtr needs. Callers reach a method as obj->vtbl->Method(obj, ...),
 * passing the object itself as the first argument. The IIDs at the end are used with
 * QueryInterface and identify what the handler objects must answer to.
 */
#pragma once
// Our own declarations of the part of the WebView2 interfaces that the host uses.
//
// Interfaces are C-style: a struct holding a pointer to a table of function pointers. A
// table lists every slot up to the last one we call (unused ones as padding), and a
// static_assert pins the slot of each method we call, so that a slip in the order fails the
// build instead of calling the wrong method at run time. Slot n lives at byte n * 8.
//
// Conventions of the interfaces: every method returns HRESULT; flags are 4-byte BOOLs; an
// [out] LPWSTR is freed with CoTaskMemFree; an [out] interface comes back with a reference.

#include <windows.h>
#include <eventtoken.h>
#include <objidl.h>

#include <cstddef>

namespace kestrune::webview2 {

// Width of one table entry. Every entry is a pointer, whether used or padding, so slot n sits at
// offset n * kSlot in whatever build this is compiled for.
inline constexpr std::size_t kSlot = sizeof(void*);

// Offsets move if an entry is added or removed above a method. The assertion then fails and its
// message names the table, the method and the expected slot.
#define KESTRUNE_WV2_SLOT(Table, method, n) \
  static_assert(offsetof(Table, method) == (n)*kSlot, #Table "::" #method " must be slot " #n)

// The three IUnknown slots of a table whose methods take `Self*`.
#define KESTRUNE_WV2_UNKNOWN(Self)                                                    \
  HRESULT(STDMETHODCALLTYPE* QueryInterface)(Self * self, REFIID iid, void** object); \
  ULONG(STDMETHODCALLTYPE* AddRef)(Self * self);                                      \
  ULONG(STDMETHODCALLTYPE* Release)(Self * self)

// Member functions that let ComPtr<> hold the interface; they add nothing to the layout.
#define KESTRUNE_WV2_INTERFACE(Self, Table)                                                               \
  struct Self {                                                                                           \
    const Table* vtbl;                                                                                    \
    ULONG AddRef() { return vtbl->AddRef(this); }                                                         \
    ULONG Release() { return vtbl->Release(this); }                                                       \
    HRESULT QueryInterface(REFIID iid, void** object) { return vtbl->QueryInterface(this, iid, object); } \
  }

// Declared ahead because the tables refer to one another's types (a controller table returns a
// WebView, for example) before those structs are defined below.
struct Environment;
struct Controller;
struct WebView;
struct Settings;
struct Settings3;
struct Settings5;
struct WebMessageReceivedEventArgs;
struct WebResourceRequestedEventArgs;
struct WebResourceRequest;
struct WebResourceResponse;
struct NavigationStartingEventArgs;
struct NavigationCompletedEventArgs;
struct NewWindowRequestedEventArgs;
struct Deferral;

// Handlers are objects we implement; the runtime only calls them. Each is IUnknown plus
// Invoke at slot 3, so one table shape serves them all.
struct EnvironmentCompletedHandler;
// None of the handler types is ever defined here. They stay incomplete and are used only as
// pointer types and as keys for kHandlerIid; the callback header casts its own objects to them.
struct ControllerCompletedHandler;
struct WebMessageReceivedEventHandler;
struct WebResourceRequestedEventHandler;
struct NavigationStartingEventHandler;
struct NavigationCompletedEventHandler;
struct NewWindowRequestedEventHandler;
struct ScriptAddedHandler;  // AddScriptToExecuteOnDocumentCreated's completion

// Only the enumerators the host passes are named. The fixed int underlying type keeps each
// argument 4 bytes wide as it passes through the table.
enum MoveFocusReason : int { kMoveFocusProgrammatic = 0 };
enum WebResourceContext : int { kResourceContextAll = 0 };

// ---- ICoreWebView2Environment ----
struct EnvironmentTable {
  // Both methods follow IUnknown directly, at slots 3 and 4, so this table needs no padding.
  KESTRUNE_WV2_UNKNOWN(Environment);
  HRESULT(STDMETHODCALLTYPE* CreateCoreWebView2Controller)(Environment*, HWND parent, ControllerCompletedHandler*);
  HRESULT(STDMETHODCALLTYPE* CreateWebResourceResponse)
  (Environment*, IStream* content, int status, LPCWSTR reason, LPCWSTR headers, WebResourceResponse** response);
};
KESTRUNE_WV2_SLOT(EnvironmentTable, CreateCoreWebView2Controller, 3);
KESTRUNE_WV2_SLOT(EnvironmentTable, CreateWebResourceResponse, 4);
KESTRUNE_WV2_INTERFACE(Environment, EnvironmentTable);

// ---- ICoreWebView2Controller ----
struct ControllerTable {
  KESTRUNE_WV2_UNKNOWN(Controller);
  // A getter that is never called is kept as a named void* entry so that the setter after it lands
  // in the right slot.
  void* get_IsVisible;
  HRESULT(STDMETHODCALLTYPE* put_IsVisible)(Controller*, BOOL visible);
  void* get_Bounds;
  HRESULT(STDMETHODCALLTYPE* put_Bounds)(Controller*, RECT bounds);
  // Padding arrays are named by the slots they cover: these five entries are slots 7 through 11,
  // which puts MoveFocus at 12.
  void* unused_7_to_11[5];
  HRESULT(STDMETHODCALLTYPE* MoveFocus)(Controller*, MoveFocusReason reason);
  // Ten entries, slots 13 through 22, put NotifyParentWindowPositionChanged at 23, with Close and
  // get_CoreWebView2 right after it.
  void* unused_13_to_22[10];
  HRESULT(STDMETHODCALLTYPE* NotifyParentWindowPositionChanged)(Controller*);
  HRESULT(STDMETHODCALLTYPE* Close)(Controller*);
  HRESULT(STDMETHODCALLTYPE* get_CoreWebView2)(Controller*, WebView** webview);
};
// A padding count that is off by one breaks one of these checks. For example, unused_7_to_11[4]
// would put MoveFocus at 11 and fail the assertion for 12.
KESTRUNE_WV2_SLOT(ControllerTable, put_IsVisible, 4);
KESTRUNE_WV2_SLOT(ControllerTable, put_Bounds, 6);
KESTRUNE_WV2_SLOT(ControllerTable, MoveFocus, 12);
KESTRUNE_WV2_SLOT(ControllerTable, NotifyParentWindowPositionChanged, 23);
KESTRUNE_WV2_SLOT(ControllerTable, Close, 24);
KESTRUNE_WV2_SLOT(ControllerTable, get_CoreWebView2, 25);
// From here Controller is a complete type holding only its vtbl pointer, so a Controller* from the
// runtime can be called through it.
KESTRUNE_WV2_INTERFACE(Controller, ControllerTable);

// ---- ICoreWebView2 ----
struct WebViewTable {
  KESTRUNE_WV2_UNKNOWN(WebView);
  // This returns the base settings interface; Settings3 and Settings5 are reached from it by
  // QueryInterface with the IIDs below.
  HRESULT(STDMETHODCALLTYPE* get_Settings)(WebView*, Settings** settings);
  void* get_Source;
  HRESULT(STDMETHODCALLTYPE* Navigate)(WebView*, LPCWSTR uri);
  void* NavigateToString;
  // The top-level and frame variants take the same handler type, so one
  // NavigationStartingEventHandler can be registered for both.
  HRESULT(STDMETHODCALLTYPE* add_NavigationStarting)
  (WebView*, NavigationStartingEventHandler*, EventRegistrationToken*);
  // Seven entries, slots 8 through 14, put add_NavigationCompleted at 15.
  void* unused_8_to_14[7];
  HRESULT(STDMETHODCALLTYPE* add_NavigationCompleted)
  (WebView*, NavigationCompletedEventHandler*, EventRegistrationToken*);
  void* remove_NavigationCompleted;
  HRESULT(STDMETHODCALLTYPE* add_FrameNavigationStarting)
  (WebView*, NavigationStartingEventHandler*, EventRegistrationToken*);
  // Nine entries, slots 18 through 26, put AddScriptToExecuteOnDocumentCreated at 27.
  void* unused_18_to_26[9];
  HRESULT(STDMETHODCALLTYPE* AddScriptToExecuteOnDocumentCreated)(WebView*, LPCWSTR script, ScriptAddedHandler*);
  void* unused_28_to_31[4];
  // PostWebMessageAsString fills slot 33 as a named pad between this method and
  // add_WebMessageReceived.
  HRESULT(STDMETHODCALLTYPE* PostWebMessageAsJson)(WebView*, LPCWSTR json);
  void* PostWebMessageAsString;
  HRESULT(STDMETHODCALLTYPE* add_WebMessageReceived)
  (WebView*, WebMessageReceivedEventHandler*, EventRegistrationToken*);
  void* unused_35_to_43[9];
  HRESULT(STDMETHODCALLTYPE* add_NewWindowRequested)
  (WebView*, NewWindowRequestedEventHandler*, EventRegistrationToken*);
  // Ten entries, slots 45 through 54, put add_WebResourceRequested at 55;
  // remove_WebResourceRequested fills 56, so the filter lands at 57.
  void* unused_45_to_54[10];
  HRESULT(STDMETHODCALLTYPE* add_WebResourceRequested)
  (WebView*, WebResourceRequestedEventHandler*, EventRegistrationToken*);
  void* remove_WebResourceRequested;
  // kResourceContextAll (0) is the only context value declared for this parameter.
  HRESULT(STDMETHODCALLTYPE* AddWebResourceRequestedFilter)(WebView*, LPCWSTR uri, WebResourceContext context);
};
KESTRUNE_WV2_SLOT(WebViewTable, get_Settings, 3);
KESTRUNE_WV2_SLOT(WebViewTable, Navigate, 5);
KESTRUNE_WV2_SLOT(WebViewTable, add_NavigationStarting, 7);
KESTRUNE_WV2_SLOT(WebViewTable, add_NavigationCompleted, 15);
KESTRUNE_WV2_SLOT(WebViewTable, add_FrameNavigationStarting, 17);
KESTRUNE_WV2_SLOT(WebViewTable, AddScriptToExecuteOnDocumentCreated, 27);
KESTRUNE_WV2_SLOT(WebViewTable, PostWebMessageAsJson, 32);
KESTRUNE_WV2_SLOT(WebViewTable, add_WebMessageReceived, 34);
KESTRUNE_WV2_SLOT(WebViewTable, add_NewWindowRequested, 44);
KESTRUNE_WV2_SLOT(WebViewTable, add_WebResourceRequested, 55);
KESTRUNE_WV2_SLOT(WebViewTable, AddWebResourceRequestedFilter, 57);
KESTRUNE_WV2_INTERFACE(WebView, WebViewTable);

// ---- ICoreWebView2Settings, and the numbered ones we reach by QueryInterface ----
struct SettingsTable {
  KESTRUNE_WV2_UNKNOWN(Settings);
  // Seven entries, slots 3 through 9, put put_IsStatusBarEnabled at 10.
  void* unused_3_to_9[7];
  HRESULT(STDMETHODCALLTYPE* put_IsStatusBarEnabled)(Settings*, BOOL);
  void* get_AreDevToolsEnabled;
  HRESULT(STDMETHODCALLTYPE* put_AreDevToolsEnabled)(Settings*, BOOL);
  void* unused_13_to_15[3];
  HRESULT(STDMETHODCALLTYPE* put_AreHostObjectsAllowed)(Settings*, BOOL);
  void* get_IsZoomControlEnabled;
  HRESULT(STDMETHODCALLTYPE* put_IsZoomControlEnabled)(Settings*, BOOL);
};
KESTRUNE_WV2_SLOT(SettingsTable, put_IsStatusBarEnabled, 10);
KESTRUNE_WV2_SLOT(SettingsTable, put_AreDevToolsEnabled, 12);
KESTRUNE_WV2_SLOT(SettingsTable, put_AreHostObjectsAllowed, 16);
KESTRUNE_WV2_SLOT(SettingsTable, put_IsZoomControlEnabled, 18);
KESTRUNE_WV2_INTERFACE(Settings, SettingsTable);

struct Settings3Table {
  KESTRUNE_WV2_UNKNOWN(Settings3);
  // Each numbered settings table restarts at IUnknown, and its padding covers every slot before
  // the one called: 21 entries, slots 3 through 23, put the accelerator-keys setter at 24.
  void* unused_3_to_23[21];
  HRESULT(STDMETHODCALLTYPE* put_AreBrowserAcceleratorKeysEnabled)(Settings3*, BOOL);
};
KESTRUNE_WV2_SLOT(Settings3Table, put_AreBrowserAcceleratorKeysEnabled, 24);
KESTRUNE_WV2_INTERFACE(Settings3, Settings3Table);

struct Settings5Table {
  KESTRUNE_WV2_UNKNOWN(Settings5);
  // 27 entries, slots 3 through 29, put put_IsPinchZoomEnabled at 30.
  void* unused_3_to_29[27];
  HRESULT(STDMETHODCALLTYPE* put_IsPinchZoomEnabled)(Settings5*, BOOL);
};
KESTRUNE_WV2_SLOT(Settings5Table, put_IsPinchZoomEnabled, 30);
KESTRUNE_WV2_INTERFACE(Settings5, Settings5Table);

// ---- event arguments ----
struct WebMessageReceivedEventArgsTable {
  KESTRUNE_WV2_UNKNOWN(WebMessageReceivedEventArgs);
  // The message handler reads the source first and drops the message unless it is under the page
  // origin; only then does it fetch the JSON.
  HRESULT(STDMETHODCALLTYPE* get_Source)(WebMessageReceivedEventArgs*, LPWSTR* uri);
  HRESULT(STDMETHODCALLTYPE* get_WebMessageAsJson)(WebMessageReceivedEventArgs*, LPWSTR* json);
};
KESTRUNE_WV2_SLOT(WebMessageReceivedEventArgsTable, get_Source, 3);
KESTRUNE_WV2_SLOT(WebMessageReceivedEventArgsTable, get_WebMessageAsJson, 4);
KESTRUNE_WV2_INTERFACE(WebMessageReceivedEventArgs, WebMessageReceivedEventArgsTable);

struct WebResourceRequestedEventArgsTable {
  KESTRUNE_WV2_UNKNOWN(WebResourceRequestedEventArgs);
  // The caller receives the request into a ComPtr, so the reference this call returns is released
  // when the ComPtr goes.
  HRESULT(STDMETHODCALLTYPE* get_Request)(WebResourceRequestedEventArgs*, WebResourceRequest** request);
  void* get_Response;
  HRESULT(STDMETHODCALLTYPE* put_Response)(WebResourceRequestedEventArgs*, WebResourceResponse* response);
  // Taking a deferral keeps the request open until Complete is called on it.
  HRESULT(STDMETHODCALLTYPE* GetDeferral)(WebResourceRequestedEventArgs*, Deferral** deferral);
};
KESTRUNE_WV2_SLOT(WebResourceRequestedEventArgsTable, get_Request, 3);
KESTRUNE_WV2_SLOT(WebResourceRequestedEventArgsTable, put_Response, 5);
KESTRUNE_WV2_SLOT(WebResourceRequestedEventArgsTable, GetDeferral, 6);
KESTRUNE_WV2_INTERFACE(WebResourceRequestedEventArgs, WebResourceRequestedEventArgsTable);

struct WebResourceRequestTable {
  KESTRUNE_WV2_UNKNOWN(WebResourceRequest);
  HRESULT(STDMETHODCALLTYPE* get_Uri)(WebResourceRequest*, LPWSTR* uri);
  void* put_Uri;
  HRESULT(STDMETHODCALLTYPE* get_Method)(WebResourceRequest*, LPWSTR* method);
};
KESTRUNE_WV2_SLOT(WebResourceRequestTable, get_Uri, 3);
KESTRUNE_WV2_SLOT(WebResourceRequestTable, get_Method, 5);
KESTRUNE_WV2_INTERFACE(WebResourceRequest, WebResourceRequestTable);

// Only created and handed back to the runtime.
struct WebResourceResponseTable {
  // Only the IUnknown slots are declared, since the host calls nothing else on a response; the
  // runtime takes it back through put_Response.
  KESTRUNE_WV2_UNKNOWN(WebResourceResponse);
};
KESTRUNE_WV2_INTERFACE(WebResourceResponse, WebResourceResponseTable);

struct NavigationStartingEventArgsTable {
  KESTRUNE_WV2_UNKNOWN(NavigationStartingEventArgs);
  HRESULT(STDMETHODCALLTYPE* get_Uri)(NavigationStartingEventArgs*, LPWSTR* uri);
  // Four entries, slots 4 through 7, put put_Cancel at 8; passing TRUE stops the navigation.
  void* unused_4_to_7[4];
  HRESULT(STDMETHODCALLTYPE* put_Cancel)(NavigationStartingEventArgs*, BOOL cancel);
};
KESTRUNE_WV2_SLOT(NavigationStartingEventArgsTable, get_Uri, 3);
KESTRUNE_WV2_SLOT(NavigationStartingEventArgsTable, put_Cancel, 8);
KESTRUNE_WV2_INTERFACE(NavigationStartingEventArgs, NavigationStartingEventArgsTable);

// A top-level navigation's end. The error status is COREWEBVIEW2_WEB_ERROR_STATUS, a 32-bit
// enum; we only report its number.
struct NavigationCompletedEventArgsTable {
  KESTRUNE_WV2_UNKNOWN(NavigationCompletedEventArgs);
  HRESULT(STDMETHODCALLTYPE* get_IsSuccess)(NavigationCompletedEventArgs*, BOOL* success);
  // The status is read through an int*, matching its 32-bit width.
  HRESULT(STDMETHODCALLTYPE* get_WebErrorStatus)(NavigationCompletedEventArgs*, int* status);
};
KESTRUNE_WV2_SLOT(NavigationCompletedEventArgsTable, get_IsSuccess, 3);
KESTRUNE_WV2_SLOT(NavigationCompletedEventArgsTable, get_WebErrorStatus, 4);
KESTRUNE_WV2_INTERFACE(NavigationCompletedEventArgs, NavigationCompletedEventArgsTable);

struct NewWindowRequestedEventArgsTable {
  KESTRUNE_WV2_UNKNOWN(NewWindowRequestedEventArgs);
  // Three entries, slots 3 through 5, put put_Handled at 6; setting it without supplying a window
  // means nothing opens.
  void* unused_3_to_5[3];
  HRESULT(STDMETHODCALLTYPE* put_Handled)(NewWindowRequestedEventArgs*, BOOL handled);
};
KESTRUNE_WV2_SLOT(NewWindowRequestedEventArgsTable, put_Handled, 6);
KESTRUNE_WV2_INTERFACE(NewWindowRequestedEventArgs, NewWindowRequestedEventArgsTable);

// Holds an event's completion open until Complete is called.
struct DeferralTable {
  KESTRUNE_WV2_UNKNOWN(Deferral);
  // Complete follows IUnknown directly at slot 3.
  HRESULT(STDMETHODCALLTYPE* Complete)(Deferral*);
};
KESTRUNE_WV2_SLOT(DeferralTable, Complete, 3);
KESTRUNE_WV2_INTERFACE(Deferral, DeferralTable);

// ---- identities ----
inline constexpr IID kIidEnvironment{0xB96D755E, 0x0319, 0x4E92, {0xA2, 0x96, 0x23, 0x43, 0x6F, 0x46, 0xA1, 0xFC}};
// Used with QueryInterface on the base settings object to reach the numbered settings tables
// declared above.
inline constexpr IID kIidSettings3{0xFDB5AB74, 0xAF33, 0x4854, {0x84, 0xF0, 0x0A, 0x63, 0x1D, 0xEB, 0x5E, 0xBA}};
inline constexpr IID kIidSettings5{0x183E7052, 0x1D03, 0x43A0, {0xAB, 0x99, 0x98, 0xE0, 0x43, 0xB6, 0x6B, 0x39}};

// The IID each handler answers QueryInterface for.
template <class Handler>
inline constexpr IID kHandlerIid{};
// Callback's query_interface accepts IID_IUnknown or this value for its Handler type, so each
// handler type used with Callback needs a specialization here.
template <>
inline constexpr IID kHandlerIid<EnvironmentCompletedHandler>{
    0x4E8A3389, 0xC9D8, 0x4BD2, {0xB6, 0xB5, 0x12, 0x4F, 0xEE, 0x6C, 0xC1, 0x4D}};
template <>
inline constexpr IID kHandlerIid<ControllerCompletedHandler>{
    0x6C4819F3, 0xC9B7, 0x4260, {0x81, 0x27, 0xC9, 0xF5, 0xBD, 0xE7, 0xF6, 0x8C}};
template <>
inline constexpr IID kHandlerIid<WebMessageReceivedEventHandler>{
    0x57213F19, 0x00E6, 0x49FA, {0x8E, 0x07, 0x89, 0x8E, 0xA0, 0x1E, 0xCB, 0xD2}};
template <>
inline constexpr IID kHandlerIid<WebResourceRequestedEventHandler>{
    0xAB00B74C, 0x15F1, 0x4646, {0x80, 0xE8, 0xE7, 0x63, 0x41, 0xD2, 0x5D, 0x71}};
template <>
inline constexpr IID kHandlerIid<NavigationStartingEventHandler>{
    0x9ADBE429, 0xF36D, 0x432B, {0x9D, 0xDC, 0xF8, 0x88, 0x1F, 0xBD, 0x76, 0xE3}};
template <>
inline constexpr IID kHandlerIid<NavigationCompletedEventHandler>{
    0xD33A35BF, 0x1C49, 0x4F98, {0x93, 0xAB, 0x00, 0x6E, 0x05, 0x33, 0xFE, 0x1C}};
template <>
inline constexpr IID kHandlerIid<NewWindowRequestedEventHandler>{
    0xD4C185FE, 0xC81C, 0x4989, {0x97, 0xAF, 0x2D, 0x3F, 0xA7, 0xAB, 0x56, 0x51}};
template <>
inline constexpr IID kHandlerIid<ScriptAddedHandler>{
    0xB99369F3, 0x9B11, 0x47B5, {0xBC, 0x6F, 0x8E, 0x78, 0x95, 0xFC, 0xEA, 0x17}};

// The runtime's entry point, exported by EmbeddedBrowserWebView.dll. The first parameter is
// a C++ bool whose meaning is undocumented (every known caller passes true); the second is
// 0 for the installed (evergreen) runtime.
using CreateEnvironmentFn = HRESULT(STDMETHODCALLTYPE*)(bool unknown, int runtime_type, PCWSTR user_data_folder,
                                                        IUnknown* options, EnvironmentCompletedHandler* handler);
// The export is looked up by this narrow name and its address is called through
// CreateEnvironmentFn.
inline constexpr char kCreateEnvironmentExport[] = "CreateWebViewEnvironmentWithOptionsInternal";

#undef KESTRUNE_WV2_INTERFACE
#undef KESTRUNE_WV2_UNKNOWN

}  // namespace kestrune::webview2
