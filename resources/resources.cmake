# The Windows executable's resources: the icon drawn from the application's picture at build
# time, the version information from the project's version and the application manifest, compiled
# by windres into one object linked into tavi.exe. Included where the tavi target is defined, so
# that the generated object belongs to the same directory.
find_program(TAVI_RESOURCE_PYTHON NAMES python3 HINTS /usr/bin REQUIRED)

set(TAVI_RESOURCE_DIR ${CMAKE_CURRENT_BINARY_DIR}/resources)
set(TAVI_VERSION ${PROJECT_VERSION})
set(TAVI_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
set(TAVI_VERSION_QUAD "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
set(TAVI_ICON_FILE ${TAVI_RESOURCE_DIR}/tavi.ico)
set(TAVI_MANIFEST_FILE ${TAVI_RESOURCE_DIR}/tavi.exe.manifest)
configure_file(${CMAKE_CURRENT_LIST_DIR}/tavi.exe.manifest ${TAVI_MANIFEST_FILE} @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/tavi.rc.in ${TAVI_RESOURCE_DIR}/tavi.rc @ONLY)

add_custom_command(OUTPUT ${TAVI_ICON_FILE}
  COMMAND ${TAVI_RESOURCE_PYTHON} ${PROJECT_SOURCE_DIR}/tools/make_windows_icon.py ${TAVI_ICON_FILE}
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/make_windows_icon.py ${PROJECT_SOURCE_DIR}/tools/tavi_release/picture.py
  COMMENT "Making tavi.ico from the application's picture")

set(TAVI_RESOURCE_OBJECT ${TAVI_RESOURCE_DIR}/tavi_resources.o)
add_custom_command(OUTPUT ${TAVI_RESOURCE_OBJECT}
  COMMAND ${CMAKE_RC_COMPILER} --input-format=rc --output-format=coff
          -i ${TAVI_RESOURCE_DIR}/tavi.rc -o ${TAVI_RESOURCE_OBJECT}
  DEPENDS ${TAVI_RESOURCE_DIR}/tavi.rc ${TAVI_ICON_FILE} ${TAVI_MANIFEST_FILE}
  COMMENT "Compiling the executable's resources")
set_source_files_properties(${TAVI_RESOURCE_OBJECT} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
target_sources(tavi PRIVATE ${TAVI_RESOURCE_OBJECT})
