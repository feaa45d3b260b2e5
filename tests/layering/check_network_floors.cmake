# The network's folders stand on floors (the check is check_floors.cmake): a
# file may include headers of its own folder, of folders on its own floor
# and of lower floors, never of a higher one. The text helpers (the lexer
# and its parser, dates, media types, Base64, the small text utilities and
# the settings' section names) are the lowest floor and include nothing
# else of the network. URL records still reach their host table through
# the network context (url/nwUrlData.cpp, url/nwUrlHostTable.cpp), so url/
# and the component's root include each other both ways, and wire/, which
# builds on url/, shares their floor with the rest for now.
#
#   cmake -DSOURCE_DIR=<tree root> [-DEXTRA_INCLUDE=<file>:<header>] -P check_network_floors.cmake
#
# Paths are relative to network/.

# Folder and floor; a file belongs to the longest folder that holds it.
set(top network)
set(floors
    http/text       0   # lexer, dates, media types, Base64, text helpers
    http/url        1   # URL records, host names, punycode, public suffixes
    http/wire       1   # the response grammar and parser, framing, decoders
    http            1   # the component, sessions, requests, bodies
    http/transport  1
    http/plugin     1
    auth            1
    cache           1
    push            1
    rtsp            1
    wap             1)
set(floors_file ${CMAKE_CURRENT_LIST_FILE})
include(${CMAKE_CURRENT_LIST_DIR}/check_floors.cmake)
