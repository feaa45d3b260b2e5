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
# Paths are relative to ui/; the check itself is check_floors.cmake.

# Folder and floor; a file belongs to the longest folder that holds it.
set(top ui)
set(floors
    pages       0   # page storage, thumbnails, favicons, file helpers
    toolkit     1   # windows, controls, lists, the main-frame interface
    app/base    2   # settings, downloads, favorites rules, the port, the application's interface
    app/view    3   # the page's view and its commands
    app/frame   3   # the main frame, its bars and popups, the screen factory
    feeds       4   # the feed client, its adapters and rows
    screens     5
    app         6)  # the application object and its table of screens
set(floors_file ${CMAKE_CURRENT_LIST_FILE})
include(${CMAKE_CURRENT_LIST_DIR}/check_floors.cmake)
