# The WebView2 SDK restored from NuGet by tools/restore-webview2-sdk (tools/webview2-sdk/package.txt
# pins its version). The Windows client and its test stand-in are compiled against the SDK's own
# WebView2.h, so a Windows build needs it; on Linux it serves only the tests of the restore.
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

if(NOT TAVI_WEBVIEW2_SDK AND WIN32)
  message(FATAL_ERROR "The Windows build needs the WebView2 SDK, and none is restored at "
                      "${tavi_webview2_default_sdk}: run python3 tools/restore-webview2-sdk (tools/install-deps.sh "
                      "does), or name a restored package folder with -DTAVI_WEBVIEW2_SDK=<folder>")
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
  message(STATUS "WebView2 SDK: none (tools/restore-webview2-sdk restores it); the tests of its restore are left out")
endif()

# tavi_webview2_sdk: the SDK's headers for the code that includes <WebView2.h>. A system include,
# since the header carries MSVC pragmas; it includes "EventToken.h", which MinGW-w64 spells in
# lower case.
if(WIN32)
  set(tavi_webview2_spelling ${CMAKE_BINARY_DIR}/webview2-sdk-spelling)
  file(WRITE ${tavi_webview2_spelling}/EventToken.h "#include <eventtoken.h>\n")
  add_library(tavi_webview2_sdk INTERFACE)
  target_include_directories(tavi_webview2_sdk SYSTEM INTERFACE ${tavi_webview2_spelling} ${TAVI_WEBVIEW2_SDK_INCLUDE})
endif()
