# Makes the game's disc folder: the game, its content set, the read-me, the web page shortcut,
# the launcher with its set-up and uninstall helpers and the run-time check library, and the
# run-time bundle ("redist": the shared libraries the game is linked against, found by ldd). Last
# the disc's list of the files an install copies ("Disc.lst", src/launcher/Installer.h): what the
# build put there, without the launcher's own files; whatever a run leaves in the folder later is
# not the disc's and is never installed.
# cmake -DDISC=... -DCONTENT=... -DDISC_FILES=... -DPROGRAMS="a;b" -DKVR=... -DRUNTIME_LIBS="x:y" -P MakeDisc.cmake
file(REMOVE_RECURSE ${DISC})
file(MAKE_DIRECTORY ${DISC}/redist)
file(GLOB content LIST_DIRECTORIES true ${CONTENT}/*)
list(FILTER content EXCLUDE REGEX "content\\.stamp$")
file(COPY ${content} DESTINATION ${DISC})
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
