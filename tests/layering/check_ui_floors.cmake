# The user interface's folders stand on floors: a file may include headers of
# its own folder, of folders on its own floor and of lower floors, never of a
# higher one. The page storage is the lowest; the toolkit builds on it; the
# application's base (settings, downloads, the favorites rules, the port and
# the interface of the running application) on the toolkit; the page's view
# and the main frame on the base (they share a floor for now, since they
# still include each other both ways); the feeds on them; the screens on all
# of them; the application object with its table of screens on top.
#
#   cmake -DSOURCE_DIR=<tree root> [-DEXTRA_INCLUDE=<file>:<header>] -P check_ui_floors.cmake
#
# Paths are relative to ui/. EXTRA_INCLUDE adds one include as if the file
# had it (the check's own test uses it to see that an include upward is
# found).

# Folder and floor; a file belongs to the longest folder that holds it.
set(floors
    pages       0   # page storage, thumbnails, favicons, file helpers
    toolkit     1   # windows, controls, lists, the main-frame interface
    app/base    2   # settings, downloads, favorites rules, the port, the application's interface
    app/view    3   # the page's view and its commands
    app/frame   3   # the main frame, its bars and popups, the screen factory
    feeds       4   # the feed client, its adapters and rows
    screens     5
    app         6)  # the application object and its table of screens

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()
set(dir ${SOURCE_DIR}/ui)

set(folders "")
list(LENGTH floors count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET floors ${i} folder)
  list(GET floors ${j} floor)
  set(floor_${folder} ${floor})
  list(APPEND folders ${folder})
  if(NOT IS_DIRECTORY ${dir}/${folder})
    message(SEND_ERROR "the floors name ui/${folder}, which is no folder")
  endif()
endforeach()

# The folder of a path below ui/, or "" when no listed folder holds it.
function(folder_of path out)
  set(best "")
  foreach(folder IN LISTS folders)
    string(LENGTH "${folder}" length)
    string(LENGTH "${best}" bestLength)
    if(path MATCHES "^${folder}/" AND length GREATER bestLength)
      set(best ${folder})
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE files RELATIVE ${dir} ${dir}/*.h ${dir}/*.cpp ${dir}/*.c)
list(SORT files)
set(checked 0)
foreach(f IN LISTS files)
  folder_of("${f}" own)
  if(own STREQUAL "")
    message(SEND_ERROR "ui/${f} is in no folder of the floors: give its folder a floor in ${CMAKE_CURRENT_LIST_FILE}")
    continue()
  endif()
  file(STRINGS ${dir}/${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"ui/")
  if(EXTRA_INCLUDE MATCHES "^${f}:(.+)$")
    list(APPEND lines "#include \"ui/${CMAKE_MATCH_1}\"")
  endif()
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[^\"]*\"ui/([^\"]+)\".*$" "\\1" included "${line}")
    folder_of("${included}" theirs)
    if(theirs STREQUAL "")
      message(SEND_ERROR "ui/${f} includes ui/${included}, which is in no folder of the floors")
    elseif(floor_${theirs} GREATER floor_${own})
      message(SEND_ERROR "ui/${f} includes ui/${included}, a folder above its own")
    endif()
    math(EXPR checked "${checked} + 1")
  endforeach()
endforeach()
message(STATUS "ui floors: ${checked} includes of ui headers checked")
