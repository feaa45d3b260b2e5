# The storage's units form a ladder: each may include its own header and
# the headers of units below it, never one above it, so that no two units
# include each other and each can be read and built on what is below it.
#
#   cmake -DSOURCE_DIR=<tree root> [-DEXTRA_INCLUDE=<file>:<header>] -P check_layers.cmake
#
# EXTRA_INCLUDE adds one include as if the file had it (the check's own test
# uses it to see that an include upward is found).

set(ladder
    stStorage        # the interfaces of the objects, volumes and streams
    stUtil
    stValue
    stTimer
    stTimingProfile
    stWriteJournal   # the data files a batch of writes opened and finished
    stFileTable      # the store's layout and its table file
    stStoreHandles   # the open platform handles of the store files
    stNodeFile
    stRecord
    stSyncWriter
    stTree
    stVolume
    stCertVolume     # the certificate roots' flat folders
    stStoreRepair    # the store kept after a run that stopped while writing
    stVolumeManager
    stComponent
    hugestorage/hsHugeStorage)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()
set(dir ${SOURCE_DIR}/storage)

set(rank 0)
foreach(unit IN LISTS ladder)
  set(rank_${unit} ${rank})
  math(EXPR rank "${rank} + 1")
  if(NOT EXISTS ${dir}/${unit}.h AND NOT EXISTS ${dir}/${unit}.cpp)
    message(SEND_ERROR "the ladder names ${unit}, which has no file")
  endif()
endforeach()

file(GLOB_RECURSE files RELATIVE ${dir} ${dir}/*.h ${dir}/*.cpp)
list(SORT files)
set(checked 0)
foreach(f IN LISTS files)
  string(REGEX REPLACE "\\.(h|cpp)$" "" unit "${f}")
  if(NOT DEFINED rank_${unit})
    message(SEND_ERROR "storage/${f} is not on the ladder: give its unit a place in ${CMAKE_CURRENT_LIST_FILE}")
    continue()
  endif()
  file(STRINGS ${dir}/${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"storage/")
  if(EXTRA_INCLUDE MATCHES "^${f}:(.+)$")
    list(APPEND lines "#include \"storage/${CMAKE_MATCH_1}\"")
  endif()
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[^\"]*\"storage/([^\"]+)\\.h\".*$" "\\1" included "${line}")
    if(NOT DEFINED rank_${included})
      message(SEND_ERROR "storage/${f} includes storage/${included}.h, which is not on the ladder")
    elseif(NOT included STREQUAL unit AND NOT rank_${included} LESS rank_${unit})
      message(SEND_ERROR "storage/${f} includes storage/${included}.h, a unit above its own")
    endif()
    math(EXPR checked "${checked} + 1")
  endforeach()
endforeach()
message(STATUS "storage ladder: ${checked} includes of storage headers checked")
