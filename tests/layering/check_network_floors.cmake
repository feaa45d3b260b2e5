# The network's folders stand on floors (the check is check_floors.cmake): a
# file may include headers of its own folder, of folders on its own floor
# and of lower floors, never of a higher one. The text helpers (the lexer
# and its parser, dates, media types, Base64, the small text utilities and
# the settings' section names) are the lowest floor and include nothing
# else of the network. URL records (with their host table) stand on the
# text helpers alone; the wire, which turns bytes into records, stands on
# both; everything else stands on the wire.
#
#   cmake -DSOURCE_DIR=<tree root> [-DEXTRA_INCLUDE=<file>:<header>] -P check_network_floors.cmake
#
# Paths are relative to network/.

# Folder and floor; a file belongs to the longest folder that holds it.
set(top network)
set(floors
    http/text       0   # lexer, dates, media types, Base64, text helpers
    http/url        1   # URL records, host names, punycode, public suffixes
    http/wire       2   # the response grammar and parser, framing, decoders
    http            3   # the component, sessions, requests, bodies
    http/transport  3
    http/plugin     3
    auth            3
    cache           3
    push            3
    rtsp            3
    wap             3)
set(floors_file ${CMAKE_CURRENT_LIST_FILE})
include(${CMAKE_CURRENT_LIST_DIR}/check_floors.cmake)
