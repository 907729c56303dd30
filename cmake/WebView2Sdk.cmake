# The WebView2 SDK restored from NuGet by tools/restore-webview2-sdk (tools/webview2-sdk/package.txt
# pins its version). The client never needs it: it builds from its own declarations. The checks of
# those declarations against the SDK's header, the tests with the SDK's own loader and real Windows
# releases use it when TAVI_WEBVIEW2_SDK names it.
file(STRINGS ${PROJECT_SOURCE_DIR}/tools/webview2-sdk/package.txt tavi_webview2_pin_version REGEX "^version ")
string(REPLACE "version " "" tavi_webview2_pin_version "${tavi_webview2_pin_version}")
set(tavi_webview2_default_sdk
  ${PROJECT_SOURCE_DIR}/build/webview2-sdk/microsoft.web.webview2/${tavi_webview2_pin_version})

set(TAVI_WEBVIEW2_SDK "" CACHE PATH
  "The restored WebView2 SDK package folder (holding build/native/include/WebView2.h); empty: none")
# Left empty while the SDK was missing, it is taken up once the pinned version is restored.
if(NOT TAVI_WEBVIEW2_SDK AND EXISTS ${tavi_webview2_default_sdk}/build/native/include/WebView2.h)
  set(TAVI_WEBVIEW2_SDK ${tavi_webview2_default_sdk} CACHE PATH
    "The restored WebView2 SDK package folder (holding build/native/include/WebView2.h); empty: none" FORCE)
endif()

if(TAVI_WEBVIEW2_SDK)
  foreach(part build/native/include/WebView2.h build/native/x64/WebView2Loader.dll)
    if(NOT EXISTS ${TAVI_WEBVIEW2_SDK}/${part})
      message(FATAL_ERROR "TAVI_WEBVIEW2_SDK=${TAVI_WEBVIEW2_SDK} holds no ${part}: run tools/restore-webview2-sdk")
    endif()
  endforeach()
  set(TAVI_WEBVIEW2_SDK_INCLUDE ${TAVI_WEBVIEW2_SDK}/build/native/include)
  set(TAVI_WEBVIEW2_SDK_LOADER ${TAVI_WEBVIEW2_SDK}/build/native/x64/WebView2Loader.dll)
  message(STATUS "WebView2 SDK: ${TAVI_WEBVIEW2_SDK}")
else()
  message(STATUS "WebView2 SDK: none (tools/restore-webview2-sdk restores it); the checks against it are left out")
endif()
