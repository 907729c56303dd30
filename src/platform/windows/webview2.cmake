# The WebView2 view of the desktop kits, compiled against the SDK's WebView2.h. The executable
# imports the loader's one export from WebView2Loader.dll at load time, through an import library
# made here from webview2loader.def.
find_program(TAVI_DLLTOOL NAMES x86_64-w64-mingw32-dlltool REQUIRED)
set(TAVI_WEBVIEW2_IMPORT ${CMAKE_CURRENT_BINARY_DIR}/libWebView2Loader.a)
# dlltool names the library's symbols after the output path it is given: a bare name, written in
# the build folder, keeps the build's folder out of tavi.exe.
add_custom_command(OUTPUT ${TAVI_WEBVIEW2_IMPORT}
  COMMAND ${TAVI_DLLTOOL} -d ${CMAKE_CURRENT_SOURCE_DIR}/webview2loader.def -l libWebView2Loader.a -D WebView2Loader.dll
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/webview2loader.def
  COMMENT "Import library for WebView2Loader.dll"
  VERBATIM)
add_custom_target(tavi_webview2_import DEPENDS ${TAVI_WEBVIEW2_IMPORT})
add_dependencies(tavi_desktop tavi_webview2_import)

target_sources(tavi_desktop PRIVATE web_view_webview2.cpp webview2_downloads.cpp webview2_options.cpp hresult_text.cpp)
target_link_libraries(tavi_desktop PUBLIC tavi_webview2_sdk ${TAVI_WEBVIEW2_IMPORT} comctl32 ole32 user32)
