# The storage's units form a ladder: each may include its own header and
# the headers of units below it, never one above it, so that no two units
# include each other and each can be read and built on what is below it.
# The check is the floors check (tests/layering/check_floors.cmake), each
# unit on a floor of its own.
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

set(top storage)
set(place_word unit)
set(floors "")
set(rank 0)
foreach(unit IN LISTS ladder)
  list(APPEND floors ${unit} ${rank})
  math(EXPR rank "${rank} + 1")
endforeach()
set(floors_file ${CMAKE_CURRENT_LIST_FILE})
include(${CMAKE_CURRENT_LIST_DIR}/../layering/check_floors.cmake)
