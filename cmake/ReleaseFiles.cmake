# The files a release of this build is made of, written for tools/make-release (and the packages)
# as release-files.json in the build folder, so the release tool never guesses a file name:
#
#   tavi_release_binary(<target>)              the binary entry: the client executable
#   tavi_release_loader(<name> TARGET <target>) a loader entry built here (Linux: the desktop
#                                               module, when it is a file beside the executable)
#   tavi_release_loader(<name> SUPPLIED [DEFAULT <path>])
#                                               a loader entry that comes from outside the build
#                                               (Windows: WebView2Loader.dll of the WebView2 SDK),
#                                               taken from <path> unless the tool is given one
#   tavi_write_release_files()                  once, after every target exists
#
# The manifest names are the updater's (platform/release_files.h); a unit test holds the two
# lists together (tests/unit/platform/release_files_test.cpp).

function(tavi_release_binary target)
  set_property(GLOBAL PROPERTY TAVI_RELEASE_BINARY_TARGET ${target})
endfunction()

function(tavi_release_loader name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "SUPPLIED" "TARGET;DEFAULT" "")
  if(arg_SUPPLIED AND arg_TARGET OR NOT arg_SUPPLIED AND NOT arg_TARGET)
    message(FATAL_ERROR "tavi_release_loader(${name}): give either TARGET <target> or SUPPLIED")
  endif()
  if(arg_SUPPLIED)
    set(entry "{\"name\": \"${name}\", \"supplied\": true, \"default\": \"${arg_DEFAULT}\"}")
  else()
    set(entry "{\"name\": \"${name}\", \"path\": \"$<TARGET_FILE:${arg_TARGET}>\"}")
  endif()
  set_property(GLOBAL APPEND PROPERTY TAVI_RELEASE_LOADER_NAMES ${name})
  set_property(GLOBAL APPEND PROPERTY TAVI_RELEASE_LOADER_JSON "${entry}")
endfunction()

function(tavi_write_release_files)
  get_property(binary GLOBAL PROPERTY TAVI_RELEASE_BINARY_TARGET)
  get_property(loaders GLOBAL PROPERTY TAVI_RELEASE_LOADER_JSON)
  list(JOIN loaders ",\n    " loader_list)
  if(TAVI_SANITIZE)
    set(sanitized true)
  else()
    set(sanitized false)
  endif()
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/release-files.json CONTENT "{
  \"version\": \"${PROJECT_VERSION}\",
  \"system\": \"${CMAKE_SYSTEM_NAME}\",
  \"build_type\": \"${CMAKE_BUILD_TYPE}\",
  \"sanitized\": ${sanitized},
  \"objcopy\": \"${CMAKE_OBJCOPY}\",
  \"binary\": {\"name\": \"$<TARGET_FILE_NAME:${binary}>\", \"path\": \"$<TARGET_FILE:${binary}>\"},
  \"loaders\": [
    ${loader_list}
  ]
}
")
endfunction()
