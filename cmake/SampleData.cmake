# Places the bundled sample database beside a program, where the main window looks for it first.
# Copied only when the repository's copy is newer, so a filled copy is not overwritten by a build.
function(shoupin_sample_data_beside target)
  set(sample "${CMAKE_CURRENT_BINARY_DIR}/Data.mdb")
  add_custom_command(
    OUTPUT "${sample}"
    COMMAND ${CMAKE_COMMAND} -E copy "${PROJECT_SOURCE_DIR}/Data.mdb" "${sample}"
    DEPENDS "${PROJECT_SOURCE_DIR}/Data.mdb"
    COMMENT "Placing the sample Data.mdb beside ${target}")
  add_custom_target(${target}_sample_data DEPENDS "${sample}")
  add_dependencies(${target} ${target}_sample_data)
endfunction()
