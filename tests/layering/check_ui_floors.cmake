# The user interface's folders stand on floors: a file may include headers of
# its own folder, of folders on its own floor and of lower floors, never of a
# higher one. The page storage is the lowest; the toolkit builds on it; the
# application's base (settings, downloads, the favorites rules, the port and
# the interface of the running application, the screen transitions) on the
# toolkit; the page's view with its bars, popups and keyboards on the base
# (what it asks of the main frame goes through uiViewHost); the main frame
# and its screen factory on the view; the feeds on the frame; the screens,
# which show the feeds, on all of them; the application object with its
# table of screens on top.
#
#   cmake -DSOURCE_DIR=<tree root> [-DEXTRA_INCLUDE=<file>:<header>] -P check_ui_floors.cmake
#
# Paths are relative to ui/; the check itself is check_floors.cmake.

# Folder and floor; a file belongs to the longest folder that holds it.
set(top ui)
set(floors
    pages       0   # page storage, thumbnails, favicons, file helpers
    toolkit     1   # windows, controls, lists, the main-frame interface
    app/base    2   # settings, downloads, favorites rules, the port, the application's interface, transitions
    app/view    3   # the page's view, its commands, message boxes, find and scrap bars, the frame's interface
    app/frame   4   # the main frame, its title bar, menus and button panel, the screen factory
    feeds       5   # the feed client, its adapters and rows
    screens     6
    app         7)  # the application object and its table of screens
set(floors_file ${CMAKE_CURRENT_LIST_FILE})
include(${CMAKE_CURRENT_LIST_DIR}/check_floors.cmake)
