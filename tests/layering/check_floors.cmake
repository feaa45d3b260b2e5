# The check behind the floors of one source folder: a file may include
# headers of its own place, of places on its own floor and of lower floors,
# never of a higher one. A place is a subfolder, or a unit (a path without
# its .h/.cpp) where the ladder is drawn between units. A folder's script
# sets `top` (the folder below the tree root), `floors` (pairs of a place
# and its floor number, lowest 0), `floors_file` (itself, named in the
# messages) and, for a ladder of units, `place_word` ("unit"; "folder" by
# default), then includes this file; it is run as
#
#   cmake -DSOURCE_DIR=<tree root> [-DEXTRA_INCLUDE=<file>:<header>] -P <the folder's script>
#
# A subfolder that still includes, and is included by, folders of several
# floors spans them: its floor is written low-high ("3-8"). An include is
# upward when the lowest floor of the included folder is above the highest
# floor of the including one.
#
# Paths are relative to the top folder. EXTRA_INCLUDE adds one include as if
# the file had it (the checks' own tests use it to see that an include upward
# is found).

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()
set(dir ${SOURCE_DIR}/${top})
if(NOT place_word)
  set(place_word folder)
endif()

set(folders "")
list(LENGTH floors count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET floors ${i} folder)
  list(GET floors ${j} floor)
  if(floor MATCHES "^([0-9]+)-([0-9]+)$")
    set(low_${folder} ${CMAKE_MATCH_1})
    set(high_${folder} ${CMAKE_MATCH_2})
  elseif(floor MATCHES "^[0-9]+$")
    set(low_${folder} ${floor})
    set(high_${folder} ${floor})
  else()
    message(SEND_ERROR "the floor of ${top}/${folder} is ${floor}, neither a number nor low-high")
  endif()
  list(APPEND folders ${folder})
  if(NOT IS_DIRECTORY ${dir}/${folder} AND NOT EXISTS ${dir}/${folder}.h AND NOT EXISTS ${dir}/${folder}.cpp)
    message(SEND_ERROR "the floors name ${top}/${folder}, which is no folder and no unit")
  endif()
endforeach()

# The place of a path below ${top}/ (the longest folder that holds it, or
# the unit it is a file of), or "" when no listed place holds it.
function(folder_of path out)
  set(best "")
  foreach(folder IN LISTS folders)
    string(LENGTH "${folder}" length)
    string(LENGTH "${best}" bestLength)
    if((path MATCHES "^${folder}/" OR path MATCHES "^${folder}\\.(h|cpp|c)$") AND length GREATER bestLength)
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
    message(SEND_ERROR "${top}/${f} is in no ${place_word} of the floors: give its ${place_word} a floor in ${floors_file}")
    continue()
  endif()
  file(STRINGS ${dir}/${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"${top}/")
  if(EXTRA_INCLUDE MATCHES "^${f}:(.+)$")
    list(APPEND lines "#include \"${top}/${CMAKE_MATCH_1}\"")
  endif()
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[^\"]*\"${top}/([^\"]+)\".*$" "\\1" included "${line}")
    folder_of("${included}" theirs)
    if(theirs STREQUAL "")
      message(SEND_ERROR "${top}/${f} includes ${top}/${included}, which is in no ${place_word} of the floors")
    elseif(low_${theirs} GREATER high_${own})
      message(SEND_ERROR "${top}/${f} includes ${top}/${included}, a ${place_word} above its own")
    endif()
    math(EXPR checked "${checked} + 1")
  endforeach()
endforeach()
message(STATUS "${top} floors: ${checked} includes of ${top} headers checked")
