# Makes the game's disc folder: the game, its content set, the read-me, the web page shortcut,
# the launcher with its set-up and uninstall helpers and the run-time check library, and the
# run-time bundle ("redist": the shared libraries the game is linked against, found by ldd). Last
# the disc's list of the files an install copies ("Disc.lst", src/launcher/Installer.h): what the
# build put there, without the launcher's own files; whatever a run leaves in the folder later is
# not the disc's and is never installed.
# The content set is taken by the list its maker wrote ("content.lst", tools/mkcontent/pack.cpp),
# never by what lies in its folder: the game is played there, and leaves saved tracks, the user
# list, logs and screenshots beside the set.
# cmake -DDISC=... -DCONTENT=... -DDISC_FILES=... -DPROGRAMS="a;b" -DKVR=... -DRUNTIME_LIBS="x:y" -P MakeDisc.cmake
file(REMOVE_RECURSE ${DISC})
file(MAKE_DIRECTORY ${DISC}/redist)
if(NOT EXISTS ${CONTENT}/content.lst)
  message(FATAL_ERROR "${CONTENT}/content.lst is missing: make the content set first")
endif()
file(STRINGS ${CONTENT}/content.lst made ENCODING UTF-8)
foreach(path IN LISTS made)
  if(path MATCHES "^/|(^|/)\\.\\.?(/|$)|\\\\" OR path STREQUAL "")
    message(FATAL_ERROR "content.lst: \"${path}\" is no path inside the content set")
  endif()
  if(IS_SYMLINK ${CONTENT}/${path} OR IS_DIRECTORY ${CONTENT}/${path} OR NOT EXISTS ${CONTENT}/${path})
    message(FATAL_ERROR "content.lst names ${path}, which is no file of the content set")
  endif()
  get_filename_component(folder ${path} DIRECTORY)
  file(COPY ${CONTENT}/${path} DESTINATION ${DISC}/${folder})
endforeach()
file(GLOB discFiles ${DISC_FILES}/*)
file(COPY ${discFiles} DESTINATION ${DISC})
file(COPY ${PROGRAMS} DESTINATION ${DISC})
string(REPLACE ":" ";" runtimeLibs "${RUNTIME_LIBS}")
execute_process(COMMAND ldd ${KVR} OUTPUT_VARIABLE lddOut RESULT_VARIABLE lddResult)
if(NOT lddResult EQUAL 0)
  message(FATAL_ERROR "ldd ${KVR} failed")
endif()
# The video and music libraries are loaded by name with the first video and the first music, so
# ldd does not list them: the system's library cache says where they are.
execute_process(COMMAND ldconfig -p OUTPUT_VARIABLE cacheOut)
foreach(soname IN LISTS runtimeLibs)
  string(REGEX MATCH "${soname} => ([^ \n]+)" found "${lddOut}")
  if(NOT CMAKE_MATCH_1)
    string(REGEX MATCH "${soname} \\([^)]*x86-64[^)]*\\) => ([^ \n]+)" found "${cacheOut}")
  endif()
  if(NOT CMAKE_MATCH_1)
    message(FATAL_ERROR "the game does not load ${soname}: update SKARVEL_RUNTIME_LIBS")
  endif()
  file(REAL_PATH ${CMAKE_MATCH_1} real)
  file(COPY_FILE ${real} ${DISC}/redist/${soname})
endforeach()

file(GLOB_RECURSE discList LIST_DIRECTORIES false RELATIVE ${DISC} ${DISC}/*)
list(FILTER discList EXCLUDE REGEX "^(Porvex|_isetup|libdsetup\\.so|Uninst\\.isu|Disc\\.lst|redist/.*)$")
list(SORT discList)
list(JOIN discList "\n" discLines)
file(WRITE ${DISC}/Disc.lst "# Skarvel disc: the files an install copies\n${discLines}\n")
