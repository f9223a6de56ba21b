# The disc: the folder a player installs the game from (build/disc), made by every build from
# the game, its content set and the launcher (src/launcher, cmake/MakeDisc.cmake).
list(JOIN SKARVEL_RUNTIME_LIBS ":" runtimeLibs)
set(SKARVEL_DISC_DIR ${CMAKE_BINARY_DIR}/disc CACHE INTERNAL "")
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/disc.stamp
  COMMAND ${CMAKE_COMMAND} -DDISC=${SKARVEL_DISC_DIR} -DCONTENT=${SKARVEL_CONTENT_DIR}
          -DDISC_FILES=${CMAKE_SOURCE_DIR}/src/launcher/disc
          "-DPROGRAMS=$<TARGET_FILE:_kvr>;$<TARGET_FILE:Porvex>;$<TARGET_FILE:_isetup>;$<TARGET_FILE:_iuninst>;$<TARGET_FILE:dsetup>"
          -DKVR=$<TARGET_FILE:_kvr> -DRUNTIME_LIBS=${runtimeLibs} -P ${CMAKE_SOURCE_DIR}/cmake/MakeDisc.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/disc.stamp
  DEPENDS _kvr Porvex _isetup _iuninst dsetup ${SKARVEL_CONTENT_DIR}/content.stamp ${CMAKE_SOURCE_DIR}/cmake/MakeDisc.cmake
          ${CMAKE_SOURCE_DIR}/src/launcher/disc/ReadmeUS.txt ${CMAKE_SOURCE_DIR}/src/launcher/disc/Web_Page.url
  COMMENT "Making the disc folder"
  VERBATIM)
add_custom_target(disc ALL DEPENDS ${CMAKE_BINARY_DIR}/disc.stamp)
add_dependencies(disc content)
