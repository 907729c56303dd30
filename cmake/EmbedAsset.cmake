# tavi_embed_asset(<target> <file> <symbol>)
# Compiles <file> into <target> as `extern const std::string_view tavi::assets::<symbol>`.
function(tavi_embed_asset target file symbol)
  get_filename_component(source "${file}" ABSOLUTE)
  set(output "${CMAKE_CURRENT_BINARY_DIR}/embedded_${symbol}.cpp")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -DINPUT=${source} -DOUTPUT=${output} -DSYMBOL=${symbol}
            -P "${PROJECT_SOURCE_DIR}/cmake/EmbedAssetWrite.cmake"
    DEPENDS "${source}" "${PROJECT_SOURCE_DIR}/cmake/EmbedAssetWrite.cmake"
    COMMENT "Embedding ${file}")
  target_sources(${target} PRIVATE "${output}")
  # The rule above belongs to this directory; a target made in another directory needs a target
  # here that runs it first.
  add_custom_target(tavi_embed_${symbol} DEPENDS "${output}")
  add_dependencies(${target} tavi_embed_${symbol})
endfunction()
